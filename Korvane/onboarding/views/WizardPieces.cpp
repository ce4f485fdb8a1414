/*
 * Makes the label pieces the wizard's pages share. One is a 128-pixel icon label that uses the
 * theme's terminal icon, or one painted here when the theme has none. The other is a centred,
 * word-wrapped plain-text label in a given pixel size and weight.
 */
#include "Korvane/onboarding/views/WizardPieces.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace korvane::wizard {

namespace {

constexpr int iconSide = 128;

// A terminal window with a prompt: the application's desktop icon where the theme has no
// terminal icon (the offscreen platform, minimal desktops).
QPixmap drawnIcon(qreal ratio) {
    // The pixmap is allocated in device pixels but painted in logical ones. For example, ratio 2
    // gives 256 × 256 device pixels, while painter coordinates stay within 0–128.
    QPixmap pixmap(QSize(iconSide, iconSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A transparent fill lets the background show outside the rounded window.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The window spans x 8–120 and y 14–114: 8-pixel margins at the sides and 14 at the top and
    // bottom of the 128 square.
    const QRectF frame(8, 14, 112, 100);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2b, 0x30, 0x3b));
    painter.drawRoundedRect(frame, 18, 18);
    {
        // The title bar: the top of the same rounded shape in a lighter shade.
        painter.save();
        QPainterPath window;
        window.addRoundedRect(frame, 18, 18);
        // Clipping to the rounded shape makes the 22-pixel title band follow the window's top
        // corners instead of filling them square.
        painter.setClipPath(window);
        painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), 22),
                         QColor(0x3d, 0x44, 0x52));
        painter.restore();
    }
    static const QColor lights[] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e),
                                    QColor(0x28, 0xc8, 0x40)};
    for (int dot = 0; dot < 3; ++dot) {
        painter.setBrush(lights[dot]);
        // The three dots are centred at x 24, 38 and 52. At y 25 (14 + 11) they sit in the middle
        // of the 22-pixel bar, with radius 4.
        painter.drawEllipse(QPointF(frame.left() + 16 + dot * 14, frame.top() + 11), 4, 4);
    }
    painter.setBrush(Qt::NoBrush);
    // A green chevron prompt, followed by a light underscore-like cursor line.
    painter.setPen(QPen(QColor(0x5a, 0xe0, 0x8a), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath prompt;
    prompt.moveTo(30, 58);
    prompt.lineTo(48, 72);
    prompt.lineTo(30, 86);
    painter.drawPath(prompt);
    painter.setPen(QPen(QColor(0xe6, 0xe9, 0xef), 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(58, 88), QPointF(88, 88));
    return pixmap;
}

}  // namespace

QLabel* applicationIcon(QWidget* parent) {
    auto* label = new QLabel(parent);
    // The parent's ratio renders the icon sharply on its screen; without a parent, the
    // application's ratio is used.
    const qreal ratio =
        parent != nullptr ? parent->devicePixelRatioF() : qGuiApp->devicePixelRatio();
    const QIcon themed = QIcon::fromTheme("utilities-terminal");
    // A null themed icon means the theme has no icon under that name, so the drawn one is used.
    label->setPixmap(themed.isNull() ? drawnIcon(ratio)
                                     : themed.pixmap(QSize(iconSide, iconSide), ratio));
    label->setFixedSize(iconSide, iconSide);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* centredText(const QString& text, int pixelSize, QFont::Weight weight, bool secondary,
                    QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text shows any markup characters literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    if (secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

}  // namespace korvane::wizard
