// TZEQ_Ftp's local side: the temporary names and folder, and unpacking an attachment.
#include "Framework/data/ZEQFtp.h"

#include "platform/os/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <zip.h>

// Builds the upload's temporary name from the final one: "a.zip" with n = 255 gives
// ".a.zip.ff.parcial".
QString NomeTemporarioFtp(const QString& NomeZip)
{
    // Stations share the account: each upload takes a name of its own.
    const quint64 n = QRandomGenerator::global()->generate64();
    return u'.' + NomeZip + u'.' + QString::number(n, 16) + QStringLiteral(".parcial");
}

QString PastaTemporariaFtp()
{
    // A failure here leaves as EFtpError, the type the rest of this code throws; the original
    // exception's text is dropped.
    try {
        return PrivateTempFolder();
    } catch (const Exception&) {
        throw EFtpError(QStringLiteral("A pasta temporária particular do usuário não pôde ser usada; "
                                       "nada foi transferido."));
    }
}

namespace {

// Releases the archive on every way out, throws included; zip_discard closes it without writing
// anything back.
struct TZipAberto
{
    zip_t* z = nullptr;
    ~TZipAberto()
    {
        if (z)
            zip_discard(z);
    }
};

// Declared after the TZipAberto in use, so it is destroyed first and the entry closes before its
// archive.
struct TEntradaAberta
{
    zip_file_t* f = nullptr;
    ~TEntradaAberta()
    {
        if (f)
            zip_fclose(f);
    }
};

// Being noreturn, it lets the code after each check rely on the handle or index just tested.
[[noreturn]] void Recusa(const QString& Zip, const QString& motivo)
{
    throw EFtpError(QStringLiteral("O arquivo \"%1\" não pôde ser descompactado: %2").arg(QFileInfo(Zip).fileName(), motivo));
}

} // namespace

// Recusadas is appended to, not cleared, and is filled before unpacking starts, so it keeps its
// names even when a later step throws.
void ExtraiAnexoFtp(const QString& Zip, const QString& Entrada, const QString& Destino, QStringList& Recusadas)
{
    int erro = 0;
    TZipAberto a;
    // ZIP_CHECKCONS makes an inconsistent archive fail at opening. With no handle to ask, the
    // reason comes from erro.
    a.z = zip_open(QFile::encodeName(Zip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    if (!a.z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, erro);
        const QString texto = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        Recusa(Zip, texto);
    }
    const zip_int64_t n = zip_get_num_entries(a.z, 0);
    zip_int64_t achada = -1;
    QStringList nomes;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(a.z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString nome = raw ? QString::fromUtf8(raw) : QString();
        nomes << nome;
        // The first exact match wins; a second entry of the same name ends up in Recusadas.
        if (achada < 0 && nome == Entrada)
            achada = i;
    }
    // An archive written under another name still holds just the one file.
    if (achada < 0 && n == 1 && NomeFtpValido(nomes[0]))
        achada = 0;
    if (achada < 0)
        Recusa(Zip, QStringLiteral("ele não contém \"%1\"").arg(Entrada));
    // With three entries and achada = 1, entries 0 and 2 are reported.
    for (zip_int64_t i = 0; i < n; ++i)
        if (i != achada)
            Recusadas << nomes[i];

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(a.z, zip_uint64_t(achada), 0, &st) != 0)
        Recusa(Zip, QString::fromUtf8(zip_strerror(a.z)));
    TEntradaAberta e;
    e.f = zip_fopen_index(a.z, zip_uint64_t(achada), 0);
    if (!e.f)
        Recusa(Zip, QString::fromUtf8(zip_strerror(a.z)));

    QDir().mkpath(QFileInfo(Destino).absolutePath());
    // QSaveFile writes to a temporary file until commit, so a throw before that leaves an existing
    // Destino as it was.
    QSaveFile saida(Destino);
    if (!saida.open(QIODevice::WriteOnly))
        throw EFtpError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(Destino, saida.errorString()));
    QByteArray bloco(64 * 1024, Qt::Uninitialized);
    quint64 total = 0;
    for (;;) {
        const zip_int64_t lidos = zip_fread(e.f, bloco.data(), zip_uint64_t(bloco.size()));
        if (lidos < 0)
            Recusa(Zip, QString::fromUtf8(zip_file_strerror(e.f)));
        if (lidos == 0)
            break;
        total += quint64(lidos);
        if (saida.write(bloco.constData(), lidos) != lidos)
            throw EFtpError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(Destino, saida.errorString()));
    }
    // The length is compared only when the archive states one.
    if ((st.valid & ZIP_STAT_SIZE) && total != st.size)
        Recusa(Zip, QStringLiteral("o conteúdo está incompleto"));
    // Closed by hand because the destructor ignores the result. Clearing e.f before Recusa throws
    // keeps the destructor from closing it twice.
    if (zip_fclose(e.f) != 0) {
        e.f = nullptr;
        Recusa(Zip, QStringLiteral("o conteúdo está corrompido"));
    }
    e.f = nullptr;
    if (!saida.commit())
        throw EFtpError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(Destino, saida.errorString()));
}
