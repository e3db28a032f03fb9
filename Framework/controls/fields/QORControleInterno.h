// What the field control's files share: its event numbers, its clock and its height.
#pragma once
#include <QDateTime>
#include <QEvent>

namespace qorcontrole {

constexpr int AlturaControle = 43;

inline QEvent::Type Mensagem(int deslocamento)
{
    return static_cast<QEvent::Type>(QEvent::User + deslocamento);
}

inline qint64 Agora()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace qorcontrole
