// The dialogs' language and the application's title.
#include "Framework/forms/Aplicacao.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace {

Q_LOGGING_CATEGORY(lcTraducoes, "zeq.aplicacao.traducoes")

} // namespace

void InstalaTraducoes(QApplication& app, const QString& titulo)
{
    QApplication::setApplicationDisplayName(titulo);
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    // Qt's own dialogs and standard buttons; without the file they stay in English.
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* qt = new QTranslator(&app);
    if (qt->load(brasil, QStringLiteral("qtbase"), QStringLiteral("_"), pasta)) {
        QCoreApplication::installTranslator(qt);
    } else {
        qCWarning(lcTraducoes) << "Qt's Portuguese translation (qtbase_pt_BR.qm) not found in" << pasta
                               << "- Qt's dialogs stay in English";
        delete qt;
    }
}
