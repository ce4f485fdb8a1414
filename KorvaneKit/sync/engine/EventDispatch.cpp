// The cloud engine's events, each handed to its handler, and the changes of account.

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "KorvaneKit/support/CountText.h"
#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"

namespace korvane {

void KorvaneSyncEngine::handleEvent(const cloud::SyncEvent& event, cloud::SyncEngine& engine) {
    actor_.run([&] {
        log().debug("handling event {}", Private(cloud::describe(event)));
        if (stopping_ && !std::holds_alternative<cloud::event::StateUpdate>(event)) {
            // The cloud engine is finishing its last piece of work; the next start redoes it.
            // A batch it sent is booked all the same, so that its rows need not go again.
            if (const auto* sent = std::get_if<cloud::event::SentRecordZoneChanges>(&event)) {
                bookSentRecordZoneChanges(*sent, engine, false);
            }
            // Fetched records left unwritten must not count as fetched: the cloud engine then
            // keeps its position before them.
            if (std::holds_alternative<cloud::event::FetchedRecordZoneChanges>(event)) {
                throw std::runtime_error("the sync engine is stopping");
            }
            // What the stopped send or fetch did is logged all the same.
            if (std::holds_alternative<cloud::event::DidSendChanges>(event)) {
                logSent();
            } else if (std::holds_alternative<cloud::event::DidFetchChanges>(event)) {
                heldFetched_ += std::exchange(fetched_, {});
                logHeldFetched();
            }
            return;
        }
        dispatch(event, engine);
    });
}

void KorvaneSyncEngine::dispatch(const cloud::SyncEvent& event, cloud::SyncEngine& engine) {
    namespace e = cloud::event;
    std::visit(
        [&](const auto& payload) {
            using Event = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Event, e::StateUpdate>) {
                saveStateSerialization(payload.stateSerialization);
            } else if constexpr (std::is_same_v<Event, e::AccountChange>) {
                handleAccountChange(payload, engine);
            } else if constexpr (std::is_same_v<Event, e::FetchedDatabaseChanges>) {
                handleFetchedDatabaseChanges(payload);
            } else if constexpr (std::is_same_v<Event, e::FetchedRecordZoneChanges>) {
                handleFetchedRecordZoneChanges(payload);
            } else if constexpr (std::is_same_v<Event, e::SentDatabaseChanges>) {
                handleSentDatabaseChanges(payload);
            } else if constexpr (std::is_same_v<Event, e::SentRecordZoneChanges>) {
                // Its marks are written right after this job (laterMarks_).
                bookSentRecordZoneChanges(payload, engine, true);
                // The next rows follow each sent batch without waiting for a scan.
                populateChanges();
            } else if constexpr (std::is_same_v<Event, e::WillFetchChanges>) {
                notificationCenter_.post(SyncEngineKeys::syncStarted);
            } else if constexpr (std::is_same_v<Event, e::WillSendChanges>) {
                handedOut_.clear();
            } else if constexpr (std::is_same_v<Event, e::DidSendChanges>) {
                // Every batch of the send is booked, or was never sent.
                handedOut_.clear();
                logSent();
                if (std::exchange(queueAtEndOfSend_, false)) {
                    populateChanges();
                }
            } else if constexpr (std::is_same_v<Event, e::DidFetchChanges>) {
                noteFetchEnded();
                notificationCenter_.post(SyncEngineKeys::syncFinished);
                populateChanges();
                deleteOldZoneIfMigrated(engine);
            } else {
                // will-fetch and did-fetch of a zone: nothing to do.
                static_assert(std::is_same_v<Event, e::WillFetchRecordZoneChanges> ||
                              std::is_same_v<Event, e::DidFetchRecordZoneChanges>);
            }
        },
        event);
}

void KorvaneSyncEngine::logSent() {
    actor_.run([this] {
        if (!sent_.empty()) {
            std::string line = "sent " + countText(sent_.commands, "command", "commands") +
                               " and " + countText(sent_.deletions, "deletion", "deletions") +
                               " to the cloud store";
            if (sent_.failed > 0) {
                line += ", " + countText(sent_.failed, "change", "changes") + " refused";
            }
            log().notice("{}", Public(line));
        }
        sent_ = {};
    });
}

void KorvaneSyncEngine::noteFetchEnded() {
    actor_.run([this] {
        if (fetched_.empty()) {
            return;
        }
        const TimePoint current = now();
        const bool runGoesOn = lastFetchedAt_ && current < *lastFetchedAt_ + fetchedLineQuiet;
        lastFetchedAt_ = current;
        if (!runGoesOn) {
            // What the run before held goes on a line of its own, ahead of this one.
            logHeldFetched();
        }
        heldFetched_ += std::exchange(fetched_, {});
        if (runGoesOn && fetchedLoggedAt_ && current < *fetchedLoggedAt_ + fetchedLineLongest) {
            if (fetchedLineDue_) {
                fetchedLineDue_->arm(current + fetchedLineQuiet);
            }
            return;
        }
        logHeldFetched();
        fetchedLoggedAt_ = current;
    });
}

void KorvaneSyncEngine::logHeldFetched() {
    actor_.run([this] {
        if (!heldFetched_.empty()) {
            log().notice("fetched {} and {} from the cloud store",
                         Public(countText(heldFetched_.commands, "command", "commands")),
                         Public(countText(heldFetched_.deletions, "deletion", "deletions")));
        }
        heldFetched_ = {};
    });
}

void KorvaneSyncEngine::handleAccountChange(const cloud::event::AccountChange& change,
                                            cloud::SyncEngine& engine) {
    actor_.run([&] {
        using Type = cloud::event::AccountChange::Type;
        std::optional<std::string> stored;
        try {
            stored = dataService_->getSettingText(dbKeyAccountUser);
        } catch (const std::exception&) {
            // Counts as a first sign-in.
        }
        // Another store, or the same one after a sign-in: its zone is not known yet.
        deletionsWaitForZone_ = false;
        switch (change.type) {
            case Type::signIn: {
                if (!change.currentUser) {
                    return;
                }
                if (stored && *stored != change.currentUser->recordName) {
                    log().notice("signed in to a different account of the cloud store");
                    pauseUploadsAfterAccountChange(engine);
                } else {
                    log().notice("signed in to the cloud store");
                }
                saveAccountUser(*change.currentUser);
                populateChanges();
                return;
            }
            case Type::switchAccounts:
                log().notice("switched to a different account of the cloud store");
                pauseUploadsAfterAccountChange(engine);
                if (change.currentUser) {
                    saveAccountUser(*change.currentUser);
                }
                populateChanges();
                return;
            case Type::signOut:
                log().notice("signed out of the cloud store");
                if (change.previousUser) {
                    saveAccountUser(*change.previousUser);
                }
                return;
        }
    });
}

void KorvaneSyncEngine::saveAccountUser(const cloud::RecordID& user) {
    actor_.run([&] {
        try {
            dataService_->saveSettingText(dbKeyAccountUser, user.recordName);
        } catch (const std::exception& error) {
            log().error("failed to save the cloud store's user. {}", Public(error.what()));
        }
    });
}

}  // namespace korvane
