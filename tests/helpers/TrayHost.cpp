// A minimal system tray for the desktop tests: it takes the X11 tray selection of screen 0,
// docks every icon that asks (the XEmbed tray protocol) and reports on standard output
// "ready <window>" once it owns the tray (the window is its own), "docked <window>" for each
// icon it embeds, "popup <window>" for each override-redirect window mapped anywhere (menus
// and popups) and "unmapped <window>" when such a window is unmapped again, so that a test can
// wait for them. It runs until killed or until the
// display goes away.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr uint32_t requestDock = 0;
constexpr uint32_t xembedEmbeddedNotify = 0;
constexpr uint16_t iconSize = 22;

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void sendClientMessage(xcb_connection_t* connection, xcb_window_t destination, xcb_window_t window,
                       xcb_atom_t type, const uint32_t (&data)[5], uint32_t mask) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(connection, 0, destination, mask, reinterpret_cast<const char*>(&event));
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    struct ConnectionDeleter {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, ConnectionDeleter> owned(
        xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* connection = owned.get();
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;

    const xcb_window_t tray = xcb_generate_id(connection);
    const uint32_t trayValues[] = {
        screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    // In the screen's bottom right corner, where no window of the application is placed.
    const auto trayWidth = static_cast<uint16_t>(8 * iconSize);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, screen->root,
                      static_cast<int16_t>(screen->width_in_pixels - trayWidth),
                      static_cast<int16_t>(screen->height_in_pixels - iconSize), trayWidth,
                      iconSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, trayValues);
    xcb_map_window(connection, tray);
    // Every window mapped on the root (menus are override-redirect children of it).
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &rootMask);

    const xcb_atom_t selection =
        atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    const xcb_atom_t opcode = atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t manager = atom(connection, "MANAGER");
    const xcb_atom_t xembed = atom(connection, "_XEMBED");
    xcb_set_selection_owner(connection, tray, selection, XCB_CURRENT_TIME);
    const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner || owner->owner != tray) {
        std::fprintf(stderr, "another tray owns the selection\n");
        return 1;
    }
    // Icons that started before the tray wait for this announcement.
    sendClientMessage(connection, screen->root, screen->root, manager,
                      {XCB_CURRENT_TIME, selection, tray, 0, 0}, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    xcb_flush(connection);
    std::printf("ready %u\n", tray);

    int16_t nextSlot = 0;
    std::set<xcb_window_t> popups;
    while (const Reply<xcb_generic_event_t> event{xcb_wait_for_event(connection)}) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (message->type != opcode || message->data.data32[1] != requestDock) {
                continue;
            }
            const xcb_window_t icon = message->data.data32[2];
            xcb_reparent_window(connection, icon, tray, static_cast<int16_t>(nextSlot * iconSize),
                                0);
            const uint32_t size[] = {iconSize, iconSize};
            xcb_configure_window(connection, icon,
                                 XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            sendClientMessage(connection, icon, icon, xembed,
                              {XCB_CURRENT_TIME, xembedEmbeddedNotify, 0, tray, 0},
                              XCB_EVENT_MASK_NO_EVENT);
            xcb_map_window(connection, icon);
            xcb_flush(connection);
            ++nextSlot;
            std::printf("docked %u\n", icon);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (mapped->override_redirect) {
                popups.insert(mapped->window);
                std::printf("popup %u\n", mapped->window);
            }
        } else if (type == XCB_UNMAP_NOTIFY) {
            const auto* unmapped = reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get());
            if (popups.erase(unmapped->window) > 0) {
                std::printf("unmapped %u\n", unmapped->window);
            }
        }
    }
    return 0;
}
