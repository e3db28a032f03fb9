// Rows of the system log; a description longer than its column is cut and ends in "...".
#include "Framework/functions/FuncoesLog.h"

#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/rtl/DateTime.h"

#include <QApplication>
#include <QWidget>

// Writes audit rows whose description joins the user, the active window's name and the caller's
// text, then cuts it to the column size. The window name needs a widget application, so other
// kinds of program get the fallback text.
QString NomeTelaAtiva()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return TelaNaoIdentificada;
    QWidget* ativa = QApplication::activeWindow();
    if (!ativa)
        return TelaNaoIdentificada;
    // Forms are QWidget + TComponent: their component name, not the caption.
    if (const auto* componente = dynamic_cast<const TComponent*>(ativa); componente && !componente->Name().isEmpty())
        return componente->Name();
    // May be empty, since the fallback text covers just the case of no window.
    return ativa->objectName();
}

QString DescricaoLogSistema(const QString& Texto)
{
    QString d = QStringLiteral("usuario : ") + XUsuario + QStringLiteral(" - Tela: ") + NomeTelaAtiva() +
                QStringLiteral(" - ") + Texto;
    // A text of 1001 characters keeps 997 and gains three dots, exactly 1000. Cutting the end
    // preserves user and screen.
    if (d.size() > TamanhoDescricaoLogSistema)
        d = d.left(TamanhoDescricaoLogSistema - 3) + QStringLiteral("...");
    return d;
}

void GravaLogSistema(TQORConnection* Connection, const QString& Texto)
{
    // Raises instead of returning quietly, so a missing log row cannot go unnoticed.
    if (!Connection)
        throw ESqlError(QStringLiteral("GravaLogSistema: conexão não informada"));
    TSqlParams p;
    p.push_back(TSqlParam{QStringLiteral("pData"), Variant::FromDateTime(Now()), ftDateTime});
    p.push_back(TSqlParam{QStringLiteral("pDescricao"), Variant(DescricaoLogSistema(Texto)), ftString});
    Connection->SqlConnection().Execute(
        QStringLiteral("INSERT INTO TLOG_SISTEMA (DATA, DESCRICAO) VALUES (:pData, :pDescricao)"), p);
}
