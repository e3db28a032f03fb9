// TFtpClient over libcurl's easy interface.
#include "platform/net/Ftp.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QSaveFile>

#include <curl/curl.h>
#include <mutex>

// Runs FTP operations as libcurl requests on one reused handle, which lets the login serve many of
// them. An operation first calls Prepare, which resets the handle and the fields here, then adds
// its own options and buffers, then calls Perform, which blocks and turns a failure into an
// exception. FolderExists runs the request itself, to read two result codes as an answer. While a
// request runs, libcurl calls Recebe, Envia and Progride with a pointer to this state, and they
// leave flags in it that decide which error is thrown.
struct TFtpClient::TState
{
    CURL* Handle = nullptr;
    char Erro[CURL_ERROR_SIZE] = {};
    // Owned here. libcurl keeps only the pointer given as CURLOPT_QUOTE, so the list must live
    // until the request ends.
    curl_slist* Comandos = nullptr;
    // the running request
    QByteArray* Recebido = nullptr;
    // Borrowed, like Recebido and Entrada: they point at locals of the running operation and mean
    // nothing once it returns. Prepare clears them before the next request.
    QIODevice* Saida = nullptr;
    QIODevice* Entrada = nullptr;
    bool Falhou = false; // a local write or read failed
    bool Parou = false;  // a handler stopped the request
    bool Progresso = false;
    TFtpDirection Direcao = TFtpDirection::Download;
    bool Comecou = false;
    // Starts at -1 so that a first count of 0 bytes still differs from it and is reported.
    qint64 Ultimo = -1;
    qint64 Tamanho = 0; // of the file being uploaded
    TFtpClient* Dono = nullptr;

    void LiberaComandos()
    {
        curl_slist_free_all(Comandos);
        Comandos = nullptr;
    }
    ~TState()
    {
        LiberaComandos();
        if (Handle)
            curl_easy_cleanup(Handle);
    }
};

namespace {

void IniciaCurl()
{
    // curl_global_init must not run twice at once, so the first client made does it for the whole
    // process.
    static std::once_flag feito;
    std::call_once(feito, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Recebe(char* dados, size_t tamanho, size_t n, void* p)
{
    auto* s = static_cast<TFtpClient::TState*>(p);
    const size_t total = tamanho * n;
    if (s->Recebido) {
        s->Recebido->append(dados, qsizetype(total));
        return total;
    }
    // A short write counts as a failure. Returning a number other than the one received makes
    // libcurl stop with a write error, and Falhou tells Perform that the cause was local.
    if (s->Saida && s->Saida->write(dados, qint64(total)) == qint64(total))
        return total;
    s->Falhou = true;
    return 0;
}

size_t Envia(char* dados, size_t tamanho, size_t n, void* p)
{
    auto* s = static_cast<TFtpClient::TState*>(p);
    const qint64 lidos = s->Entrada ? s->Entrada->read(dados, qint64(tamanho * n)) : -1;
    // A read of 0 bytes is the normal end of the file and is passed on as such; only a negative
    // result aborts.
    if (lidos < 0) {
        s->Falhou = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(lidos);
}

int Progride(void* p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* s = static_cast<TFtpClient::TState*>(p);
    TFtpClient& c = *s->Dono;
    // Asked before the Progresso test, so listings and commands can be stopped too, not just
    // transfers. A nonzero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK.
    if (c.OnWait && c.OnWait()) {
        s->Parou = true;
        return 1;
    }
    if (!s->Progresso)
        return 0;
    const bool desce = s->Direcao == TFtpDirection::Download;
    const qint64 total = desce ? dltotal : ultotal;
    const qint64 feito = desce ? dlnow : ulnow;
    // A download announces its size once the server answers RETR: begin then, or at
    // the first byte.
    if (!s->Comecou && (!desce || total > 0 || feito > 0)) {
        s->Comecou = true;
        if (c.OnWorkBegin)
            c.OnWorkBegin(s->Direcao, desce ? total : s->Tamanho);
    }
    // libcurl also calls when nothing has moved; the handler hears of a count only when it
    // changes.
    if (!s->Comecou || feito == s->Ultimo)
        return 0;
    s->Ultimo = feito;
    if (c.OnWork && c.OnWork(s->Direcao, feito)) {
        s->Parou = true;
        return 1;
    }
    return 0;
}

[[noreturn]] void Falha(CURLcode r, bool parou, const QString& texto)
{
    // The abort code alone is not enough: without parou it becomes a plain EFtpError.
    if (r == CURLE_ABORTED_BY_CALLBACK && parou)
        throw EFtpAborted(texto);
    if (r == CURLE_LOGIN_DENIED)
        throw EFtpLoginRefused(texto);
    if (r == CURLE_OPERATION_TIMEDOUT)
        throw EFtpTimeout(texto);
    throw EFtpError(texto);
}

void ConfirmaTexto(const QString& t)
{
    // A CR or LF would end the command on the control connection and turn the rest of the path
    // into another one. MakeFolder, Delete and Rename send the path unencoded, so they depend on
    // this check.
    for (QChar c : t)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            throw EFtpError(QStringLiteral("Invalid character in FTP path"));
}

} // namespace

QString FtpUrlPath(const QString& path, bool folder)
{
    ConfirmaTexto(path);
    // The encoded slash makes the path start at the server's root rather than at the login folder.
    // "/TABELA/arquivo.zip" gives "/%2FTABELA/arquivo.zip", the folder "/TABELA" gives
    // "/%2FTABELA/", and "/" gives just "/%2F".
    QString r = QStringLiteral("/%2F");
    const QStringList partes = path.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < partes.size(); ++i) {
        if (i > 0)
            r += u'/';
        r += QString::fromLatin1(QUrl::toPercentEncoding(partes[i]));
    }
    if (folder && !partes.isEmpty())
        r += u'/';
    return r;
}

TFtpClient::TFtpClient() : state_(std::make_unique<TState>())
{
    IniciaCurl();
    state_->Dono = this;
}

// Defined here because unique_ptr needs the complete TState to destroy it.
TFtpClient::~TFtpClient() = default;

void TFtpClient::Prepare(const QString& path, bool folder)
{
    TState& s = *state_;
    // The handle is made on first use, and again after Disconnect has dropped it.
    if (!s.Handle && !(s.Handle = curl_easy_init()))
        throw EFtpError(QStringLiteral("Could not start the FTP client"));
    CURL* h = s.Handle;
    // Every option is lost here, so all of them are set again below, and callers must add theirs
    // after Prepare.
    curl_easy_reset(h); // keeps the live connection
    s.LiberaComandos();
    // libcurl may fail without writing a text; an old message left here would be taken for the new
    // one.
    s.Erro[0] = 0;
    s.Recebido = nullptr;
    s.Saida = nullptr;
    s.Entrada = nullptr;
    s.Falhou = false;
    s.Parou = false;
    s.Progresso = false;
    s.Comecou = false;
    s.Ultimo = -1;
    s.Tamanho = 0;
    const QByteArray url = "ftp://" + QUrl::toPercentEncoding(settings_.Host, "[]:") + ':' +
                           QByteArray::number(settings_.Port) + FtpUrlPath(path, folder).toLatin1();
    // libcurl copies string options, so the temporaries here and below may die at once. The error
    // buffer is not copied; it lives in the state.
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, settings_.User.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings_.Password.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, s.Erro);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(settings_.ConnectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, settings_.StallTimeoutS)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Zero would turn the stall check off, so a setting of 0 or less counts as 1 second.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(std::max(1, settings_.StallTimeoutS)));
    if (!settings_.Passive)
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    if (settings_.Tls) {
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        if (!settings_.CaFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, QFile::encodeName(settings_.CaFile).constData());
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Recebe);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &Envia);
    curl_easy_setopt(h, CURLOPT_READDATA, &s);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progride);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &s);
    // Without this libcurl never calls Progride, and OnWait could stop nothing.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

void TFtpClient::Perform(const QString& what)
{
    TState& s = *state_;
    const CURLcode r = curl_easy_perform(s.Handle);
    // Freed on success and failure alike. The handle still holds the old pointer, but Prepare
    // resets it before another request.
    s.LiberaComandos();
    if (r == CURLE_OK && !s.Falhou)
        return;
    QString texto = s.Falhou ? QStringLiteral("local file error") : QString::fromUtf8(s.Erro).trimmed();
    if (texto.isEmpty())
        texto = QString::fromUtf8(curl_easy_strerror(r));
    // Tested before the result code, because an abort from Envia yields the same code as a stop by
    // a handler.
    if (s.Falhou)
        throw EFtpError(what + QStringLiteral(": ") + texto);
    Falha(r, s.Parou, what + QStringLiteral(": ") + texto);
}

void TFtpClient::Connect()
{
    ++connectAttempts_;
    Prepare(QStringLiteral("/"), true);
    curl_easy_setopt(state_->Handle, CURLOPT_NOBODY, 1L);
    try {
        Perform(QStringLiteral("Connect"));
    } catch (...) {
        // Drops the handle, so the next attempt starts from a new connection.
        Disconnect();
        throw;
    }
    connected_ = true;
}

void TFtpClient::Disconnect()
{
    connected_ = false;
    if (state_->Handle) {
        curl_easy_cleanup(state_->Handle); // QUIT on a live connection
        state_->Handle = nullptr;
    }
}

QStringList TFtpClient::ListFacts(const QString& folder)
{
    QByteArray dados;
    Prepare(folder, true);
    curl_easy_setopt(state_->Handle, CURLOPT_CUSTOMREQUEST, "MLSD");
    state_->Recebido = &dados;
    Perform(QStringLiteral("MLSD"));
    return QString::fromUtf8(dados).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
}

QStringList TFtpClient::ListNames(const QString& folder)
{
    QByteArray dados;
    Prepare(folder, true);
    curl_easy_setopt(state_->Handle, CURLOPT_DIRLISTONLY, 1L);
    state_->Recebido = &dados;
    Perform(QStringLiteral("NLST"));
    return QString::fromUtf8(dados).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
}

bool TFtpClient::FolderExists(const QString& folder)
{
    Prepare(folder, true);
    curl_easy_setopt(state_->Handle, CURLOPT_NOBODY, 1L);
    // Perform would throw on a refused folder, while here that refusal is the answer false. Other
    // failures, such as a timeout, still throw.
    const CURLcode r = curl_easy_perform(state_->Handle);
    if (r == CURLE_OK)
        return true;
    if (r == CURLE_REMOTE_ACCESS_DENIED || r == CURLE_REMOTE_FILE_NOT_FOUND)
        return false;
    QString texto = QString::fromUtf8(state_->Erro).trimmed();
    Falha(r, state_->Parou, QStringLiteral("CWD: ") + (texto.isEmpty() ? QString::fromUtf8(curl_easy_strerror(r)) : texto));
}

void TFtpClient::MakeFolder(const QString& folder)
{
    ConfirmaTexto(folder);
    Prepare(QStringLiteral("/"), true);
    // Slashes at both ends are dropped and one is put in front: "TABELA/nova/" and "/TABELA/nova"
    // both send "MKD /TABELA/nova".
    state_->Comandos = curl_slist_append(nullptr, ("MKD /" + folder.section(u'/', 0, -1, QString::SectionSkipEmpty)).toUtf8().constData());
    curl_easy_setopt(state_->Handle, CURLOPT_QUOTE, state_->Comandos);
    curl_easy_setopt(state_->Handle, CURLOPT_NOBODY, 1L);
    Perform(QStringLiteral("MKD"));
}

void TFtpClient::Delete(const QString& path)
{
    ConfirmaTexto(path);
    Prepare(QStringLiteral("/"), true);
    state_->Comandos = curl_slist_append(nullptr, ("DELE /" + path.section(u'/', 0, -1, QString::SectionSkipEmpty)).toUtf8().constData());
    curl_easy_setopt(state_->Handle, CURLOPT_QUOTE, state_->Comandos);
    curl_easy_setopt(state_->Handle, CURLOPT_NOBODY, 1L);
    Perform(QStringLiteral("DELE"));
}

void TFtpClient::Rename(const QString& from, const QString& to)
{
    ConfirmaTexto(from);
    ConfirmaTexto(to);
    const auto absoluto = [](const QString& p) { return "/" + p.section(u'/', 0, -1, QString::SectionSkipEmpty).toUtf8(); };
    Prepare(QStringLiteral("/"), true);
    // The commands go out in list order, and RNTO is valid only right after RNFR. If the server
    // refuses RNFR, libcurl stops there and RNTO is not sent.
    state_->Comandos = curl_slist_append(nullptr, ("RNFR " + absoluto(from)).constData());
    state_->Comandos = curl_slist_append(state_->Comandos, ("RNTO " + absoluto(to)).constData());
    curl_easy_setopt(state_->Handle, CURLOPT_QUOTE, state_->Comandos);
    curl_easy_setopt(state_->Handle, CURLOPT_NOBODY, 1L);
    Perform(QStringLiteral("RNTO"));
}

void TFtpClient::Upload(const QString& localFile, const QString& path)
{
    QFile f(localFile);
    if (!f.open(QIODevice::ReadOnly))
        throw EFtpError(QStringLiteral("Cannot open file \"%1\". %2").arg(localFile, f.errorString()));
    Prepare(path, false);
    TState& s = *state_;
    curl_easy_setopt(s.Handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s.Handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(f.size()));
    // Set after Prepare, which would otherwise clear these fields.
    s.Entrada = &f;
    s.Tamanho = f.size();
    s.Direcao = TFtpDirection::Upload;
    s.Progresso = true;
    try {
        Perform(QStringLiteral("STOR"));
    } catch (...) {
        // End is called only if Begin was due, so a failure before the start reports neither.
        if (OnWorkEnd && s.Comecou)
            OnWorkEnd(s.Direcao);
        throw;
    }
    if (!s.Comecou && OnWorkBegin)
        OnWorkBegin(s.Direcao, f.size());
    if (OnWorkEnd)
        OnWorkEnd(s.Direcao);
}

void TFtpClient::Download(const QString& path, const QString& localFile)
{
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed download
    // leaves an existing localFile as it was.
    QSaveFile f(localFile);
    if (!f.open(QIODevice::WriteOnly))
        throw EFtpError(QStringLiteral("Cannot create file \"%1\". %2").arg(localFile, f.errorString()));
    Prepare(path, false);
    TState& s = *state_;
    s.Saida = &f;
    s.Direcao = TFtpDirection::Download;
    s.Progresso = true;
    try {
        Perform(QStringLiteral("RETR"));
    } catch (...) {
        f.cancelWriting();
        if (OnWorkEnd && s.Comecou)
            OnWorkEnd(s.Direcao);
        throw;
    }
    // An empty remote file brings neither a size nor a byte, so Progride never began; Begin is
    // reported here with 0 to pair with End.
    if (!s.Comecou && OnWorkBegin)
        OnWorkBegin(s.Direcao, 0);
    if (OnWorkEnd)
        OnWorkEnd(s.Direcao);
    if (!f.commit())
        throw EFtpError(QStringLiteral("Cannot write file \"%1\". %2").arg(localFile, f.errorString()));
}
