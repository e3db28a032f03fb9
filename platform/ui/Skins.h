// The skin registry: looks-and-feels by name (Fusion style, palette, style sheet).
#pragma once
#include <QPalette>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// A look-and-feel by name: Qt's Fusion style with a palette and a style sheet of its own.
struct TSkin
{
    QString Name;
    QPalette Palette;
    QString StyleSheet;
};

// The process's skins by name (names compared without letter case). Skins can only be
// registered while a QApplication exists, the machinery that paints them; without one
// Register refuses quietly. Main thread only.
class TSkinRegistry
{
public:
    static bool Available();
    // Adds or replaces the skin; false (nothing registered) when not Available().
    static bool Register(const TSkin& skin);
    static void Unregister(const QString& name);
    static QStringList Names();
    static std::optional<TSkin> Find(const QString& name);
    // Gives widget (and its children) the skin's palette and style sheet; false when
    // the name is unknown, and the widget keeps its look.
    static bool Apply(const QString& name, QWidget* widget);
};
