// TZEQ_Ftp: the attachment store, one zip per attached file in one folder per table.
#pragma once
#include "platform/net/Ftp.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/DateTime.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCancelableWait;
class TTB;

// Files attached to table records, kept on an FTP server: folder "/<table>", archive
// "<key prefix><file>.zip" holding the one file. Names that would leave the table's
// folder or the temporary folder (separators, ".", "..", control characters) are refused.
// The settings come from TCFG_ANEXOS (CarregaConfiguracoes) or are set by the caller.
// An upload goes to a temporary name beside the archive and replaces it only when
// complete; a download unpacks only the attachment's own entry. Timeouts and dropped
// connections get their attempts; a refused login or a stop asked through OnProgresso is
// not tried again. When SubirArquivo gives false, xMsgErro holds the failure's text. In a widget application
// an upload, download or copy that runs past a second shows a modal window with its
// progress and "Cancelar", which stops it as a stop asked through OnProgresso does.
class TZEQ_Ftp : public TComponent
{
public:
    explicit TZEQ_Ftp(TComponent* Owner = nullptr);
    ~TZEQ_Ftp() override;

    // The company table whose current row picks the settings row (not owned).
    TTB* prop_TabelaEmpresa() const;
    void SetProp_TabelaEmpresa(TTB* Tabela);

    QString Host() const { return ftp_.Settings().Host; }
    void SetHost(const QString& v) { ftp_.Settings().Host = v; }
    QString Username() const { return ftp_.Settings().User; }
    void SetUsername(const QString& v) { ftp_.Settings().User = v; }
    QString Password() const { return ftp_.Settings().Password; }
    void SetPassword(const QString& v) { ftp_.Settings().Password = v; }
    int Port() const { return ftp_.Settings().Port; }
    void SetPort(int v) { ftp_.Settings().Port = v; }
    bool Passive() const { return ftp_.Settings().Passive; }
    void SetPassive(bool v) { ftp_.Settings().Passive = v; }
    // Explicit TLS with the server's certificate checked; off unless asked for.
    bool UsarTLS() const { return ftp_.Settings().Tls; }
    void SetUsarTLS(bool v) { ftp_.Settings().Tls = v; }
    // Reaching the server and logging in.
    int ConnectTimeoutMs() const { return ftp_.Settings().ConnectTimeoutMs; }
    void SetConnectTimeoutMs(int v) { ftp_.Settings().ConnectTimeoutMs = v; }
    // A reply that does not come, or a transfer that stands still, for this long fails.
    int StallTimeoutS() const { return ftp_.Settings().StallTimeoutS; }
    void SetStallTimeoutS(int v) { ftp_.Settings().StallTimeoutS = v; }
    // Kept as read; FTP through a proxy is not done.
    QString ProxyHost, ProxyUsername, ProxyPassword;
    quint16 ProxyPort = 0;

    void CarregaConfiguracoes();
    bool Conectar();
    bool Desconectar();
    bool ExistsDir(const QString& pNomeDiretorio);
    bool AlterarDiretorio(const QString& pNomeDaPasta);
    bool CriarDiretorio(const QString& pNomeTabela);
    bool SubirArquivo(const QString& pLocalDoArquivo, const QString& pNomeTabela, const QString& pIndicePrimario,
                      bool pCompactar);
    bool BaixarArquivo(const QString& pLocalParaSalvarArquivo, const QString& pNomeTabela,
                       const QString& pIndicePrimario, const QString& pArquivoOrigem, bool pDescompactar,
                       const QString& pArquivoDestino);
    bool ApagarArquivo(const QString& pNomeTabela, const QString& pIndicePrimario, const QString& pArquivo);
    bool Procurar(const QString& pArquivo, const QString& pNomeTabela);
    bool CopiarArquivo(const QString& pArquivo, const QString& nomeTabelaOrigem, const QString& pIndicePrimarioOrigem,
                       const QString& nomeTabelaDestino, const QString& pIndicePrimarioDestino);

    bool Connected() const { return ftp_.Connected(); }
    // The folder the next listing reads ("/" or "/<table>").
    const QString& PastaAtual() const { return pastaAtual_; }
    TFtpClient& Cliente() { return ftp_; }

    // State of the running transfer.
    int xTentativas = 0;
    QString xMsgErro;
    TDateTime STime = 0;
    qint64 XTotalTranferencia = 0;
    qint64 BytesToTransfer = 0;
    bool TransferrignData = false;
    bool AbortTransfer = false; // set during a transfer to abort it at the next progress
    double VelocidadeMedia = 0; // KB/s

    // Called during every request of an operation, about once a second and whenever bytes
    // move, with the running transfer's bytes so far and its expected total (both 0 before
    // a transfer starts). Returning true stops the operation without retries: an upload
    // then leaves the stored archive as it was, a download leaves no file behind and
    // BaixarArquivo raises EAbort.
    std::function<bool(qint64 Feito, qint64 Total)> OnProgresso;

private:
    class TVezDaEspera; // one operation's turn at the cancelable window
    bool Espera();
    bool Cancelado() const;
    void InicioTransferencia(qint64 total);
    bool Progresso(TFtpDirection d, qint64 n);
    void FimTransferencia();
    void Envia(const QString& ArquivoZip, const QString& NomeZip);
    // The current folder's listing shows Nome; a failing listing throws.
    bool ProcuraNaPasta(const QString& Nome);
    // AlterarDiretorio for the operations: a server failure throws instead of passing
    // for a missing folder.
    bool EntraNaPasta(const QString& Nome);
    void ApagaParcial(const QString& Parcial);

    TFtpClient ftp_;
    TTB* tabelaEmpresa_ = nullptr;
    std::weak_ptr<void> tabelaEmpresaViva_;
    QString pastaAtual_ = QStringLiteral("/");
    qint64 feito_ = 0;
    std::unique_ptr<TCancelableWait> espera_; // while an upload, download or copy runs
    QString linhaEspera_;                      // the progress line the window shows next
    QElapsedTimer linhaMostrada_;
};

// The remote name's prefix for a record's key values ("1;25" gives "1_25-").
QString PrefixoChaveFtp(const QString& pIndicePrimario);
// True for a bare file or folder name: not empty, not "." or "..", without "/", "\",
// NUL, CR or LF.
bool NomeFtpValido(const QString& Nome);
// The wait window's progress line: speed "0.00 KB/s", CR, and "Tempo Restante : h:m:s"
// when the speed is above 0.
QString LinhaProgressoFtp(double VelocidadeKBs, qint64 Total, qint64 Feito);
// The temporary name an upload of NomeZip is sent under before it replaces the archive:
// hidden, and never ending in ".zip", so it is never taken for an attachment.
QString NomeTemporarioFtp(const QString& NomeZip);
// The user's private temporary folder, or EFtpError with a Portuguese text when it cannot
// be used (nothing is then written anywhere else).
QString PastaTemporariaFtp();
// Writes the attachment's entry of the store's archive Zip to Destino, replacing it only
// once whole. The entry is the one named Entrada (or the archive's only entry, when it is
// a bare file name); every other entry is left unpacked and its name added to Recusadas.
// EFtpError when the archive cannot be read or holds no such entry, or Destino cannot be
// written.
void ExtraiAnexoFtp(const QString& Zip, const QString& Entrada, const QString& Destino, QStringList& Recusadas);
