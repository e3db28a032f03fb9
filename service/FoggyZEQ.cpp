// The program's own skin: its palette and style sheet, and its registration by name.
#include "service/FoggyZEQ.h"

#include <QColor>

namespace {

// Builds a light skin from a palette and a short style sheet, and adds it to or removes it from
// the skin registry. The name is held once because registering and withdrawing must use the same
// one.
const QString kNome = QStringLiteral("FoggyZEQ");

} // namespace

TSkin FoggyZEQSkin()
{
    const QColor nevoa(0xe4, 0xe9, 0xee);    // window
    const QColor base(0xf6, 0xf8, 0xfa);     // edits, lists
    const QColor alternada(0xec, 0xf0, 0xf4);
    const QColor botao(0xd5, 0xdd, 0xe5);
    const QColor texto(0x23, 0x2b, 0x35);
    const QColor ardosia(0x46, 0x5f, 0x7a);  // accent
    const QColor apagado(0x8a, 0x95, 0xa1);

    QPalette p;
    p.setColor(QPalette::Window, nevoa);
    p.setColor(QPalette::WindowText, texto);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternada);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, texto);
    p.setColor(QPalette::PlaceholderText, apagado);
    p.setColor(QPalette::Text, texto);
    p.setColor(QPalette::Button, botao);
    p.setColor(QPalette::ButtonText, texto);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, ardosia);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, ardosia);
    // setColor without a group sets the colour for every state, so the disabled text colours must
    // come after the general ones, which would otherwise overwrite them.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, apagado);

    // A style sheet cannot refer to the constants above, so the accent 46 5f 7a is spelled out
    // again as #465f7a; a change to ardosia has to be made here as well.
    const QString css = QStringLiteral(
        "QGroupBox { border: 1px solid #b4c0cc; border-radius: 4px; margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; color: #465f7a; }"
        "QTabBar::tab:selected { color: #465f7a; }"
        "QPushButton { padding: 4px 12px; }");
    return TSkin{kNome, p, css};
}

bool RegisterFoggyZEQ()
{
    if (!TSkinRegistry::Available())
        return false;
    return TSkinRegistry::Register(FoggyZEQSkin());
}

void UnregisterFoggyZEQ()
{
    TSkinRegistry::Unregister(kNome);
}
