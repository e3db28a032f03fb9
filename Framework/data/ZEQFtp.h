// TZEQ_Ftp: the attachment store, one zip per attached file in one folder per table.
#pragma once
#include "platform/net/Ftp.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/DateTime.h"

#include <QString>

#include <memory>

class TTB;

// Files attached to table records, kept on an FTP server: folder "/<table>", archive
// "<key prefix><file>.zip" holding the one file. Names that would leave the table's
// folder or the temporary folder (separators, ".", "..", control characters) are refused.
// The settings come from TCFG_ANEXOS (CarregaConfiguracoes) or are set by the caller.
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
    int ConnectTimeoutMs() const { return ftp_.Settings().ConnectTimeoutMs; }
    void SetConnectTimeoutMs(int v) { ftp_.Settings().ConnectTimeoutMs = v; }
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

private:
    void InicioTransferencia(qint64 total);
    bool Progresso(TFtpDirection d, qint64 n);
    void FimTransferencia();

    TFtpClient ftp_;
    TTB* tabelaEmpresa_ = nullptr;
    std::weak_ptr<void> tabelaEmpresaViva_;
    QString pastaAtual_ = QStringLiteral("/");
};

// The remote name's prefix for a record's key values ("1;25" gives "1_25-").
QString PrefixoChaveFtp(const QString& pIndicePrimario);
// True for a bare file or folder name: not empty, not "." or "..", without "/", "\",
// NUL, CR or LF.
bool NomeFtpValido(const QString& Nome);
// The wait window's progress line: speed "0.00 KB/s", CR, and "Tempo Restante : h:m:s"
// when the speed is above 0.
QString LinhaProgressoFtp(double VelocidadeKBs, qint64 Total, qint64 Feito);
