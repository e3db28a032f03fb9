// An FTP client over libcurl: one control connection kept between requests.
#pragma once
#include "platform/rtl/Exception.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

ZEQ_DECLARE_EXCEPTION(EFtpError, Exception)
// The kinds of failure a caller may treat apart: the server refused the user or password,
// it stayed silent past a timeout, or a progress handler stopped the request.
ZEQ_DECLARE_EXCEPTION(EFtpLoginRefused, EFtpError)
ZEQ_DECLARE_EXCEPTION(EFtpTimeout, EFtpError)
ZEQ_DECLARE_EXCEPTION(EFtpAborted, EFtpError)

struct TFtpSettings
{
    QString Host;
    int Port = 21;
    QString User;
    QString Password;
    bool Passive = true;
    // Explicit TLS (AUTH TLS) for the control and data connections, the certificate checked;
    // a server without it is an error, never a fall-back to clear text.
    bool Tls = false;
    // Certificates of the authorities trusted for TLS (PEM); empty: the system's.
    QString CaFile;
    // Reaching the server and logging in.
    int ConnectTimeoutMs = 15000;
    // A reply that does not come, or a transfer that moves less than one byte a second,
    // for this long is given up.
    int StallTimeoutS = 60;
};

enum class TFtpDirection { Download, Upload };

// Paths are absolute from the server's root ("/TABELA/arquivo.zip"); each segment goes on
// the wire percent-encoded, so a name never becomes a command. Every failure throws
// EFtpError with libcurl's text (and the server's last reply when there is one); the
// password never appears in it. A refused login throws EFtpLoginRefused, a timeout
// EFtpTimeout, a request stopped by OnWait or OnWork EFtpAborted.
class TFtpClient
{
public:
    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    TFtpSettings& Settings() { return settings_; }
    const TFtpSettings& Settings() const { return settings_; }

    // Logs in (the connection then serves the later requests).
    void Connect();
    bool Connected() const { return connected_; }
    // Sends QUIT and closes the connection; harmless when not connected.
    void Disconnect();
    // How many times Connect tried to log in since this client was made.
    int ConnectAttempts() const { return connectAttempts_; }

    // The folder's machine-readable listing (MLSD), one line per entry.
    QStringList ListFacts(const QString& folder);
    // The folder's plain name listing (NLST).
    QStringList ListNames(const QString& folder);
    // True when the folder can be entered.
    bool FolderExists(const QString& folder);
    void MakeFolder(const QString& folder);
    void Delete(const QString& path);
    // RNFR/RNTO; whether an existing `to` is replaced is the server's choice.
    void Rename(const QString& from, const QString& to);
    // Stores the local file under path (binary), replacing what was there.
    void Upload(const QString& localFile, const QString& path);
    // Fetches path into localFile (binary); the file appears only when complete.
    void Download(const QString& path, const QString& localFile);

    // Progress of the running transfer: Begin with the announced size (0 when unknown),
    // Work with the bytes moved so far (returning true aborts the transfer), End when over.
    std::function<void(TFtpDirection, qint64 total)> OnWorkBegin;
    std::function<bool(TFtpDirection, qint64 done)> OnWork;
    std::function<void(TFtpDirection)> OnWorkEnd;
    // Called during every request (connecting, listing, transfers), about once a second
    // and whenever bytes move; returning true stops the request. An aborted download
    // leaves no file; an aborted upload leaves what the server kept of it.
    std::function<bool()> OnWait;

    struct TState; // libcurl's handle and the running transfer

private:
    void Prepare(const QString& path, bool folder);
    void Perform(const QString& what);

    TFtpSettings settings_;
    std::unique_ptr<TState> state_;
    bool connected_ = false;
    int connectAttempts_ = 0;
};

// The URL path of an absolute FTP path, segments percent-encoded, starting at the root
// ("%2F"), with a trailing "/" for folders.
QString FtpUrlPath(const QString& path, bool folder);
