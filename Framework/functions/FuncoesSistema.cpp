// Folders, files, processes, archives, digests and machine identity; an archive entry is
// never written outside its target folder.
#include "Framework/functions/FuncoesSistema.h"

#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMD5.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/StrUtils.h"
#include "platform/os/MacAddress.h"
#include "platform/os/MachineIdentity.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Random.h"
#include "platform/ui/DialogService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <malloc.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards g_macLookup, which SetMacAddressLookup replaces and MacAddress copies.
std::mutex g_macMutex;
std::function<QString()> g_macLookup;

QString Maiuscula(const QString& s)
{
    return s.toUpper();
}

// The entry's path below the target folder, or EZipException when it would leave it.
QString CaminhoSeguroDaEntrada(const QString& nome)
{
    QString n = nome;
    if (n.contains(u'\\'))
        throw EZipException(QStringLiteral("Entrada \"%1\" com separador inválido").arg(nome));
    // The second test catches drive forms such as "C:x", which do not start with a slash.
    if (n.startsWith(u'/') || (n.size() >= 2 && n.at(1) == u':'))
        throw EZipException(QStringLiteral("Entrada \"%1\" com caminho absoluto recusada").arg(nome));
    // Skipping empty parts collapses doubled slashes and drops the closing slash of a folder
    // entry: "a//b/" becomes "a/b".
    const QStringList partes = n.split(u'/', Qt::SkipEmptyParts);
    if (partes.isEmpty())
        throw EZipException(QStringLiteral("Entrada sem nome recusada"));
    // Any ".." part is refused, even where the path would end inside the folder, as in "a/../b".
    for (const QString& p : partes)
        if (p == QLatin1String(".."))
            throw EZipException(QStringLiteral("Entrada \"%1\" fora da pasta de destino recusada").arg(nome));
    return partes.join(u'/');
}

bool Dentro(const QString& caminhoCanonico, const QString& pastaCanonica)
{
    // Both paths must be canonical, with links resolved. The added slash keeps "/tmp/ab" from
    // counting as inside "/tmp/a". A path that does not exist has an empty canonical form and
    // fails the test.
    return caminhoCanonico == pastaCanonica || caminhoCanonico.startsWith(pastaCanonica + u'/');
}

bool NomeSimples(const QString& nome)
{
    // Accepts a single path component. A NUL is refused because the system calls would end the
    // name there.
    return !nome.isEmpty() && nome != QLatin1String(".") && nome != QLatin1String("..") && !nome.contains(u'/')
           && !nome.contains(u'\\') && !nome.contains(QChar(0));
}

void ExtraiEntrada(zip_t* z, zip_uint64_t index, const QString& destino)
{
    // The caller has already checked that destino lies inside the target folder and created its
    // parent. Failures leave as EZipException, and the two local guards close the entry and the
    // descriptor on every way out.
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (!f)
        throw EZipException(QString::fromUtf8(zip_strerror(z)));
    struct Fecha
    {
        zip_file_t* f;
        ~Fecha() { zip_fclose(f); }
    } fecha{f};
    // Never write through a link that sits where the file goes.
    QFile::remove(destino);
    // O_NOFOLLOW makes the open fail if a link appears at this name after the removal above.
    const int fd = ::open(QFile::encodeName(destino).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd < 0)
        throw EZipException(QStringLiteral("Não foi possível criar \"%1\": %2").arg(destino, QString::fromLocal8Bit(strerror(errno))));
    struct FechaFd
    {
        int fd;
        ~FechaFd() { ::close(fd); }
    } fechaFd{fd};
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0)
            throw EZipException(QString::fromUtf8(zip_file_strerror(f)));
        if (n == 0)
            break;
        // write may take fewer bytes than asked, so off moves on by what was really written; a
        // call interrupted by a signal is repeated.
        for (zip_int64_t off = 0; off < n;) {
            const ssize_t w = ::write(fd, buf + off, size_t(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                throw EZipException(QStringLiteral("Erro ao gravar \"%1\": %2").arg(destino, QString::fromLocal8Bit(strerror(errno))));
            }
            off += w;
        }
    }
}

void AvisaErro(const Exception& e)
{
    DialogService().ShowSystemMessage(ApplicationTitle(), ErrorRaisedText(e));
}

// An archive with no entries (libzip does not write one).
bool GravaZipVazio(const QString& zip)
{
    QFile f(zip);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The initialiser fills the other 18 bytes with zeros, which is how this end record states
    // zero entries and no comment.
    static const char eocd[22] = {'P', 'K', 5, 6};
    return f.write(eocd, sizeof eocd) == sizeof eocd;
}

} // namespace

QString GetWindowsDir()
{
    // The environment variable wins over the standard configuration folder; set but empty counts
    // as not set.
    const QString configured = qEnvironmentVariable("ZEQ_WINDOWS_DIR");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString GetTempDir()
{
    try {
        return PrivateTempFolder();
    } catch (const Exception&) {
        // A folder that cannot be provided becomes an empty text, so callers must test for it
        // before building a path.
        return QString();
    }
}

QString GetWindowsTemp()
{
    return GetTempDir();
}

QString PegaSysDir()
{
    MsgInfo(QStringLiteral("implementar pegaSysDir"), MsgAlturaPadrao, MsgLarguraPadrao);
    return QString();
}

QString GetSystem32Dir()
{
    return PegaSysDir();
}

QString DirectoryTime(const QString& Caminho)
{
    // Caminho may hold wildcards, and the first match in sorted order is used. GLOB_NOESCAPE keeps
    // a backslash as an ordinary character. No match gives an empty text.
    glob_t g{};
    const int rc = glob(QFile::encodeName(Caminho).constData(), GLOB_NOESCAPE, nullptr, &g);
    QString r;
    if (rc == 0 && g.gl_pathc > 0) {
        const QFileInfo fi(QFile::decodeName(g.gl_pathv[0]));
        // Only the time of day is written; the date of the change is left out.
        r = TimeToStr(QDateTimeToDateTime(fi.lastModified()));
    }
    globfree(&g);
    return r;
}

qint64 TamanhoArquivo(const QString& Arquivo)
{
    const QFileInfo fi(Arquivo);
    // A missing file, a folder and an empty file all give 0, so the result does not prove that the
    // file exists.
    return fi.isFile() ? fi.size() : 0;
}

int Attrib(const QString& Arquivo, int Atributos)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(Arquivo);
    if (::stat(path.constData(), &st) != 0)
        return errno;
    // Only bit 1 of Atributos counts. Set, it takes write permission from everyone; clear, it
    // gives it back to the owner alone. A file with mode 0664 made read-only is 0444, and clearing
    // the bit then gives 0644.
    const mode_t mode = (Atributos & 1) ? (st.st_mode & ~mode_t(0222)) : (st.st_mode | S_IWUSR);
    // The mask strips the file type bits that stat returns with the permissions. The result is 0
    // or the errno of the failed call.
    return ::chmod(path.constData(), mode & 07777) == 0 ? 0 : errno;
}

int Executa(const QString& LinhaDeComando, int ModoJanela)
{
    Q_UNUSED(ModoJanela); // windows have no show mode here
    // The line is split on spaces and quotes without a shell, so pipes, redirections and wildcards
    // reach the program as plain arguments.
    QStringList args = QProcess::splitCommand(LinhaDeComando);
    if (args.isEmpty())
        return -1;
    const QString programa = args.takeFirst();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    // With null input a program that reads from the keyboard gets end of file instead of blocking
    // this wait for good.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(programa, args);
    if (!p.waitForStarted(-1))
        return -1;
    // Pending events, such as repaints, get one turn before the wait below blocks this thread.
    // Without an application object there is nothing to process.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    p.waitForFinished(-1);
    // The wait has no time limit. A crash gives -1, as do an empty line and a failed start.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void ExecAndWait(const QString& Programa, const QString& Parametros)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    const QFileInfo fi(Programa);
    // A program given with a path runs in its own folder; one looked up by bare name keeps the
    // current folder. A failed start and the exit code are not reported to the caller.
    if (Programa.contains(u'/'))
        p.setWorkingDirectory(fi.absolutePath());
    p.start(Programa, QProcess::splitCommand(Parametros));
    if (p.waitForStarted(-1))
        p.waitForFinished(-1);
}

bool ProcessoEmExecucao(const QString& Nome)
{
    const QString nome = Maiuscula(Nome);
    QString semExe = nome;
    // Lets a Windows-style name match here: "app.exe" also finds a process whose file is "app".
    // The comparison ignores case and accepts a full path or just the file name.
    if (semExe.endsWith(QLatin1String(".EXE")))
        semExe.chop(4);
    const auto confere = [&](const QString& exe) {
        if (exe.isEmpty())
            return false;
        const QString e = Maiuscula(exe);
        const QString base = Maiuscula(QFileInfo(exe).fileName());
        return e == nome || base == nome || base == semExe;
    };
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool ok = false;
        pid.toLongLong(&ok);
        // Only the numeric entries of /proc are processes.
        if (!ok)
            continue;
        const QString base = QStringLiteral("/proc/") + pid;
        // The link cannot be read for some processes, such as those of other users. The text is
        // then empty, confere refuses it, and the command line below decides.
        QString exe = QFile::symLinkTarget(base + QStringLiteral("/exe"));
        // Linux adds this 10-character suffix when the file of a running program was removed or
        // replaced, for instance by an update.
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (confere(exe))
            return true;
        QFile cmd(base + QStringLiteral("/cmdline"));
        if (cmd.open(QIODevice::ReadOnly)) {
            // Arguments are separated by NUL, so the text up to the first one is the name the
            // process was started with. Without any NUL the whole reading is used.
            const QByteArray raw = cmd.read(4096);
            if (confere(QFile::decodeName(raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0')))))
                return true;
        }
    }
    return false;
}

void LiberarMemoriaAplicacao()
{
    // Hands free heap memory back to the system; objects in use are not touched.
    malloc_trim(0);
}

QString md5Arquivo(const QString& Arquivo)
{
    QFile f(Arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Arquivo, f.errorString()));
    TMD5 md5;
    // Reads in pieces of 64 KiB, so the size of the file does not decide the memory used. An empty
    // piece is a failure only when the file also reports an error.
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 16);
        if (chunk.isEmpty() && f.error() != QFileDevice::NoError)
            throw EFOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(Arquivo, f.errorString()));
        md5.Update(chunk);
    }
    return md5DigestParaHex(md5.Final());
}

QString md5Texto(const QString& Texto)
{
    TMD5 md5;
    // Hashes the UTF-8 bytes and returns upper-case digits, while md5Arquivo returns lower case,
    // so compare the two without regard to case. md5DigestTexto is documented to use Windows-1252
    // bytes, so accented texts give another digest there.
    md5.Update(Texto.toUtf8());
    return md5DigestParaHex(md5.Final()).toUpper();
}

void SetMacAddressLookup(std::function<QString()> lookup)
{
    std::lock_guard<std::mutex> lock(g_macMutex);
    // Takes effect only while no address is cached: once XCacheMacAddress is filled, MacAddress no
    // longer calls the lookup.
    g_macLookup = std::move(lookup);
}

QString MacAddress()
{
    if (!XCacheMacAddress.isEmpty())
        return XCacheMacAddress;
    std::function<QString()> lookup;
    {
        // The function is copied under the lock and called after its release, so a slow lookup
        // holds nobody up and may itself call SetMacAddressLookup.
        std::lock_guard<std::mutex> lock(g_macMutex);
        lookup = g_macLookup;
    }
    // An empty answer is not kept as a result: the next call finds the cache empty and looks
    // again.
    XCacheMacAddress = lookup ? lookup() : FirstMacAddress();
    return XCacheMacAddress;
}

QString GetComputerName()
{
    return NomeComputador();
}

bool IsConnectedInternet()
{
    // Sends nothing over the network. It looks for a default route in the kernel tables, so true
    // means that a way out is configured, not that a server answers.
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        v4.readLine(); // header
        while (!v4.atEnd()) {
            const QList<QByteArray> f = v4.readLine().simplified().split(' ');
            // Iface Destination Gateway Flags …: a default route that is up
            if (f.size() > 3 && f.at(1) == "00000000" && (f.at(3).toUInt(nullptr, 16) & 1))
                return true;
        }
    }
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        while (!v6.atEnd()) {
            // 32 zero digits with prefix length 00 are the IPv6 default route. Entries on lo are
            // skipped because they lead nowhere outside the machine.
            const QList<QByteArray> f = v6.readLine().simplified().split(' ');
            // dest prefixlen src srcprefixlen nexthop metric refcnt use flags iface
            if (f.size() > 9 && f.at(0) == QByteArray(32, '0') && f.at(1) == "00" && f.at(9) != "lo"
                && (f.at(8).toUInt(nullptr, 16) & 1))
                return true;
        }
    }
    return false;
}

namespace {
// 34 symbols, without W and Y, in ascending character order. That order lets codes of equal length
// be compared as text, and SucessorCodigoGUID relies on it.
const char AlfabetoGUID[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXZ";
}

QString CodigoGUID()
{
    const char* const alfabeto = AlfabetoGUID;
    static std::mutex mutex;
    static qint64 ultimo = -1;
    // Counts in billionths of a day from day 41000, so one unit is 86.4 microseconds. A clock
    // before that day leaves v at 0.
    const double escala = std::floor((Now() - 41000.0) * 1000000000.0);
    qint64 v = 0;
    if (std::isfinite(escala) && escala > 0)
        v = escala >= 9.2e18 ? std::numeric_limits<qint64>::max() - 1 : static_cast<qint64>(escala);
    {
        // Numbering loops wait for a code above the last one: never step back.
        std::lock_guard<std::mutex> lock(mutex);
        // Two calls within one unit, or a clock set back, would repeat or lower the number, so the
        // last one plus 1 is taken. ultimo is shared by all threads and lives only as long as the
        // process.
        if (v <= ultimo)
            v = ultimo + 1;
        ultimo = v;
    }
    QString r;
    while (v > 34) {
        r.prepend(QLatin1Char(alfabeto[v % 34]));
        v /= 34;
    }
    // Random symbols fill the right side up to 15 characters, after the part that comes from the
    // clock.
    while (r.size() < 15)
        r += QLatin1Char(alfabeto[Random(34)]);
    return r;
}

QString SucessorCodigoGUID(const QString& Codigo)
{
    const QLatin1String alfabeto(AlfabetoGUID);
    QString r = Codigo;
    // Counts up from the right like an odometer: "1A9" gives "1AA", and "1Z" turns Z into 0,
    // carries and gives "20". A character outside the alphabet is treated like Z.
    for (qsizetype i = r.size() - 1; i >= 0; --i) {
        const qsizetype p = alfabeto.indexOf(r[i]);
        if (p >= 0 && p + 1 < alfabeto.size()) {
            r[i] = alfabeto[p + 1];
            return r;
        }
        r[i] = alfabeto[0];
    }
    // Every position overflowed, so the code grows instead: "ZZ" gives "ZZ1", which still sorts
    // after "ZZ" as text.
    return Codigo + alfabeto[1];
}

QString CodigoUnico()
{
    static const char t[] = "0123456789_ABCDEFGHIJKLMNOPQRSTUVXZW";
    const TDateTime agora = Now();
    int ano, mes, dia, hora, minuto, segundo, ms;
    DecodeDate(agora, ano, mes, dia);
    DecodeTime(agora, hora, minuto, segundo, ms);
    QString r;
    // The table has 36 symbols, one for each remainder. Day 15 of month 3 gives 18, the letter H.
    // Different moments can share a code: minutes 14 and 50 both give D.
    r += QLatin1Char(t[(dia + mes) % 36]);
    r += QLatin1Char(t[(ano + hora + segundo * ms) % 36]);
    r += QLatin1Char(t[minuto % 36]);
    return r;
}

bool CompactarArquivo(const QString& Arquivo, const QString& Zip, QString* Motivo)
{
    return CompactarArquivos(QStringList{Arquivo}, Zip, Motivo);
}

bool CompactarArquivos(const QStringList& Arquivos, const QString& Zip, QString* Motivo)
{
    auto falha = [&](const QString& porque) {
        if (Motivo)
            *Motivo = QStringLiteral("Não foi possível gravar \"%1\": %2").arg(Zip, porque);
        return false;
    };
    int erro = 0;
    // Cleared first, so that a value found after the failure comes from zip_open and not from an
    // earlier call.
    errno = 0;
    // ZIP_TRUNCATE ignores what an existing archive holds, so the result contains only the files
    // of this call.
    zip_t* z = zip_open(QFile::encodeName(Zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) {
        const int sistema = errno;
        zip_error_t ze;
        zip_error_init_with_code(&ze, erro);
        QString porque = QString::fromUtf8(zip_error_strerror(&ze));
        // The system's reason is added only when libzip's own text does not already carry it.
        if (sistema != 0 && zip_error_system_type(&ze) != ZIP_ET_SYS)
            porque += QStringLiteral(": ") + QString::fromLocal8Bit(strerror(sistema));
        zip_error_fini(&ze);
        return falha(porque);
    }
    int adicionados = 0;
    for (const QString& arquivo : Arquivos) {
        const QFileInfo fi(arquivo);
        // Folders and missing files are passed over without a failure, so true does not mean that
        // every name in the list was stored.
        if (!fi.isFile())
            continue;
        zip_source_t* src = zip_source_file(z, QFile::encodeName(fi.absoluteFilePath()).constData(), 0, -1);
        if (!src)
            continue;
        // Entries carry the bare file name. Two files of the same name from different folders
        // share one entry, and the later one replaces the earlier.
        const zip_int64_t idx =
            zip_file_add(z, fi.fileName().toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // The archive takes over src only when the add succeeds; after a failure it still
            // belongs to this function.
            zip_source_free(src);
            continue;
        }
        zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
        ++adicionados;
    }
    // libzip reads the sources and writes the archive here, so the files must still exist at this
    // point, and a full disk shows up only now.
    if (zip_close(z) != 0) {
        // "Write error: No space left on device", "Failure to create temporary file: ..."
        const QString porque = QString::fromUtf8(zip_strerror(z));
        // A failed close leaves the handle open, so it is discarded, after its error text has been
        // copied.
        zip_discard(z);
        return falha(porque);
    }
    if (adicionados == 0 && !GravaZipVazio(Zip))
        return falha(QString::fromLocal8Bit(strerror(errno)));
    return true;
}

bool DescompactarArquivo(const QString& Zip, const QString& Pasta, bool Renomear, const QString& NovoNome)
{
    int erro = 0;
    zip_t* z = zip_open(QFile::encodeName(Zip).constData(), ZIP_RDONLY, &erro);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, erro);
        AvisaErro(EZipException(QStringLiteral("Não foi possível abrir \"%1\": %2").arg(Zip, QString::fromUtf8(zip_error_strerror(&ze)))));
        zip_error_fini(&ze);
        return false;
    }
    struct Fecha
    {
        zip_t* z;
        // The archive was opened read-only, so there are no changes to write and discarding is
        // enough.
        ~Fecha() { zip_discard(z); }
    } fecha{z};

    const QString nomeZip = QFileInfo(Zip).fileName();
    QDir().mkpath(Pasta);
    // The canonical path exists only for a folder that exists, hence the mkpath first. If the
    // folder could not be made this is empty and the entries are refused inside the loop.
    const QString pasta = QFileInfo(Pasta).canonicalFilePath();
    bool ok = true;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // Each entry has its own try: a bad one is shown to the user and turns the result false,
        // while the others are still extracted. What was already written stays.
        try {
            const char* raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            if (!raw)
                throw EZipException(QString::fromUtf8(zip_strerror(z)));
            const QString nome = QString::fromUtf8(raw);
            // Extracted into the archive's own folder, such an entry would replace the file being
            // read. It is skipped without counting as an error.
            if (nome == nomeZip)
                continue;
            if (pasta.isEmpty())
                throw EZipException(QStringLiteral("Pasta de destino \"%1\" inexistente").arg(Pasta));
            const QString relativo = CaminhoSeguroDaEntrada(nome);
            const QString destino = pasta + u'/' + relativo;
            if (nome.endsWith(u'/')) {
                // The folder is made before the test because a canonical path needs an existing
                // target.
                QDir().mkpath(destino);
                if (!Dentro(QFileInfo(destino).canonicalFilePath(), pasta))
                    throw EZipException(QStringLiteral("Entrada \"%1\" fora da pasta de destino recusada").arg(nome));
                continue;
            }
            const QString pai = QFileInfo(destino).absolutePath();
            QDir().mkpath(pai);
            // A folder inside the target may be a link to somewhere else.
            if (!Dentro(QFileInfo(pai).canonicalFilePath(), pasta))
                throw EZipException(QStringLiteral("Entrada \"%1\" fora da pasta de destino recusada").arg(nome));
            ExtraiEntrada(z, zip_uint64_t(i), destino);
            if (Renomear) {
                // Drops the last four characters, the length of ".zip". For "123-nota.xml.zip" b
                // is "123-nota.xml", and with a blank NovoNome the target is "nota.xml". Without a
                // hyphen indexOf gives -1 and the whole of b is used.
                const QString b = nomeZip.left(nomeZip.size() - 4);
                const QString alvo = Trim(NovoNome).isEmpty() ? b.mid(b.indexOf(u'-') + 1) : NovoNome;
                // An entry that already has the archive's base name keeps it, even when NovoNome
                // is given.
                if (nome != b) {
                    if (!NomeSimples(alvo))
                        throw EZipException(QStringLiteral("Nome \"%1\" inválido para o arquivo extraído").arg(alvo));
                    // The renamed file goes directly into the target folder, even when the entry
                    // lay in a subfolder. One NovoNome serves one entry: a second finds the name
                    // taken and is reported.
                    const QString final = pasta + u'/' + alvo;
                    if (final != destino) {
                        // A file already under the target name is the user's: it stays.
                        if (QFileInfo::exists(final) || QFileInfo(final).isSymLink())
                            throw EZipException(QStringLiteral("Arquivo \"%1\" já existe").arg(final));
                        if (!QFile::rename(destino, final))
                            throw EZipException(QStringLiteral("Não foi possível renomear \"%1\" para \"%2\"").arg(destino, final));
                    }
                }
            }
        } catch (const Exception& e) {
            AvisaErro(e);
            ok = false;
        }
    }
    return ok;
}

QByteArray ResizeImageFromFile(const QString& Arquivo, int Largura, int Altura, bool ManterProporcao)
{
    if (!QFileInfo(Arquivo).isFile()) {
        MsgInfo(QStringLiteral("Erro ao redimensionar imagem!") + CR + CR + QStringLiteral("Arquivo \"") + Arquivo
                    + QStringLiteral("\" não encontrado!"),
                MsgAlturaPadrao, MsgLarguraPadrao);
        return {};
    }
    const QString ext = QFileInfo(Arquivo).suffix().toUpper();
    const bool jpeg = ext == QLatin1String("JPG") || ext == QLatin1String("JPEG");
    // The extension picks the decoder: JPG and JPEG are read as JPEG, everything else as BMP. A
    // file of another kind gives a null image and the message below.
    QImageReader reader(Arquivo, jpeg ? "JPEG" : "BMP");
    const QImage imagem = reader.read();
    if (imagem.isNull() || Largura <= 0 || Altura <= 0) {
        MsgInfo(QStringLiteral("Erro ao redimensionar imagem. Possível corrompimento do arquivo."), MsgAlturaPadrao,
                MsgLarguraPadrao);
        return {};
    }
    int w = Largura;
    int h = Altura;
    if (ManterProporcao) {
        // Fit inside both bounds, keeping the picture's proportions.
        const double escala = std::min(double(Largura) / imagem.width(), double(Altura) / imagem.height());
        // Very narrow pictures could round to 0, so each side keeps at least one pixel.
        w = qMax(1, int(std::lround(imagem.width() * escala)));
        h = qMax(1, int(std::lround(imagem.height() * escala)));
    }
    // The canvas has the full requested size even when the proportions are kept. The picture sits
    // at the top left and the rest stays black; in the 200 by 150 case that is the lower 50 rows.
    QImage tela(Largura, Altura, QImage::Format_RGB32);
    tela.fill(Qt::black);
    {
        // The inner block ends the painter before tela is encoded.
        QPainter p(&tela);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, w, h), imagem);
    }
    QByteArray bytes;
    // The buffer writes straight into bytes, so bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(100);
    // A failed encoding returns an empty array without a message, unlike the two failures above,
    // so callers must test for empty.
    if (!writer.write(tela))
        return {};
    return bytes;
}
