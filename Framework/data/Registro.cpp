// Per-user settings file (mode 0600) with one section per key and sub-key.
#include "Framework/data/Registro.h"

#include "platform/rtl/IniFiles.h"

#include <QDir>
#include <QStandardPaths>

// Qt names the per-user configuration folder; if it returns an empty path, .config under the home
// folder takes its place.
QString TRegistro::ArquivoConfiguracao()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir(base).filePath(QStringLiteral("zeq/registro.ini"));
}

QString TRegistro::Secao() const
{
    QString chave = chavePrimaria_;
    // With key "/Software/ZEQ/QOR/" and session "Relatorios" the section becomes
    // "Software\ZEQ\QOR\Relatorios", so both slash styles reach the same values.
    chave.replace(u'/', u'\\');
    while (chave.startsWith(u'\\'))
        chave.remove(0, 1);
    while (chave.endsWith(u'\\'))
        chave.chop(1);
    // An empty key leaves the session name alone, with no leading backslash.
    return chave.isEmpty() ? sessao_ : chave + u'\\' + sessao_;
}

void TRegistro::Write()
{
    const QString arquivo = ArquivoConfiguracao();
    // The folder has to exist before the ini file can be written in it.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    TIniFile(arquivo, true).WriteString(Secao(), chave_, valor_);
}

void TRegistro::Grava(const QString& ZchavePrimaria, const QString& Zchave, const QString& Zsessao, const QString& Zvalor)
{
    chavePrimaria_ = ZchavePrimaria;
    chave_ = Zchave;
    sessao_ = Zsessao;
    valor_ = Zvalor;
    Write();
}

QString TRegistro::Ler() const
{
    return TIniFile(ArquivoConfiguracao(), true).ReadString(Secao(), chave_, QString());
}

// The address stays in the object, so a later Write() goes to the same place; valor_ is not
// changed by reading.
QString TRegistro::Ler(const QString& ZchavePrimaria, const QString& Zchave, const QString& Zsessao)
{
    chavePrimaria_ = ZchavePrimaria;
    chave_ = Zchave;
    sessao_ = Zsessao;
    return Ler();
}
