// Conversion of stored colours, system colours included, to QColor.
#include "platform/ui/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// The application palette needs a GUI application; without one a default palette stands in.
QPalette CurrentPalette()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
}

} // namespace

QColor ColorToQColor(TColor color)
{
    if (IsSystemColor(color)) {
        const QPalette p = CurrentPalette();
        // The low byte is the index: clBtnFace is 0x8000000F, which gives 15 and the button
        // colour. An index not listed falls back to the window colour.
        switch (color & 0xFF) {
        case 5: return p.color(QPalette::Base);
        case 8: return p.color(QPalette::Text);
        case 15: return p.color(QPalette::Button);
        case 23: return p.color(QPalette::ToolTipText);
        case 24: return p.color(QPalette::ToolTipBase);
        default: return p.color(QPalette::Window);
        }
    }
    const quint32 c = static_cast<quint32>(color);
    // Red sits in the lowest byte: clYellow, 0x00FFFF, gives red 255, green 255, blue 0.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& color)
{
    // Colours in other models such as HSV are converted first; alpha is dropped.
    const QColor rgb = color.toRgb();
    return static_cast<TColor>(quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16));
}
