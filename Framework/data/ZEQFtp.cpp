// TZEQ_Ftp: settings, folders, and the zipped transfers with their retries and progress.
#include "Framework/data/ZEQFtp.h"

#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesSistema.h"
#include "Framework/functions/StrUtils.h"
#include "platform/dataset/DbTypes.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/CancelableWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

namespace {

// Shared by the connection, compression, upload and download loops. The loops nest: each of
// BaixarArquivo's five rounds calls Conectar, which itself tries five times, so a server that
// keeps dropping can see 25 connection attempts.
constexpr int Tentativas = 5;

// For operations that report a failure on screen and go on; the exception ends here. The library's
// own Exception has its text ready, while a plain std::exception only gives what(), read as UTF-8.
void MostraErro(const std::exception& e)
{
    if (const auto* x = dynamic_cast<const Exception*>(&e))
        MsgInfo(ErrorRaisedText(*x));
    else
        MsgInfo(QStringLiteral("Exception error raised, with message : ") + QString::fromUtf8(e.what()));
}

QString TextoDe(const std::exception& e)
{
    if (const auto* x = dynamic_cast<const Exception*>(&e))
        return x->Message();
    return QString::fromUtf8(e.what());
}

// Call this before a name becomes part of a remote or local path. It throws instead of returning
// false, so callers that answer with a bool run it inside their try.
void ExigeNome(const QString& Nome)
{
    if (!NomeFtpValido(Nome))
        throw EFtpError(QStringLiteral("Nome inválido para o FTP: ") + Nome);
}

QString Pasta(const QString& Tabela)
{
    return QStringLiteral("/") + Tabela;
}

// What trying again would only repeat: a refused login, a stop. A timeout or a dropped
// connection may pass; they get their attempts.
bool Definitivo(const std::exception& e)
{
    return dynamic_cast<const EFtpLoginRefused*>(&e) || dynamic_cast<const EFtpAborted*>(&e);
}

// Raises Texto as the same kind of failure as e, so callers still know not to retry.
[[noreturn]] void LancaComo(const std::exception& e, const QString& Texto)
{
    if (dynamic_cast<const EFtpLoginRefused*>(&e))
        throw EFtpLoginRefused(Texto);
    if (dynamic_cast<const EFtpTimeout*>(&e))
        throw EFtpTimeout(Texto);
    if (dynamic_cast<const EFtpAborted*>(&e))
        throw EFtpAborted(Texto);
    // Any other exception type, a plain std::exception included, leaves as EFtpError and so still
    // counts as worth another attempt.
    throw EFtpError(Texto);
}

// The private temporary folder; when there is none, its reason is kept in MsgErro and
// shown before the error goes on.
QString PastaTemporariaAvisando(QString& MsgErro)
{
    try {
        return PastaTemporariaFtp();
    } catch (const EFtpError& e) {
        MsgErro = e.Message();
        MsgInfo(MsgErro);
        throw;
    }
}

// How often the cancelable window's text follows the transfer.
constexpr qint64 kLinhaCadaMs = 200;

} // namespace

// The outermost operation owns the window; one it calls (a copy's download and upload)
// only changes its text, so a copy shows one window from start to end. The library's wait
// window shows the text until the cancelable one takes over.
class TZEQ_Ftp::TVezDaEspera
{
public:
    // dono_ is decided in the initializer list, before the body fills espera_; tested any later, a
    // nested operation would also take itself for the owner.
    TVezDaEspera(TZEQ_Ftp& f, const QString& texto) : f_(f), dono_(!f.espera_)
    {
        if (dono_)
            f.espera_ = std::make_unique<TCancelableWait>(texto);
        else
            f.espera_->SetText(texto);
        // Clears what an earlier step left behind, so that the upload half of a copy does not
        // start with the download's last bar and line.
        f.espera_->SetProgress(0, 0);
        f.linhaEspera_.clear();
        if (!f.espera_->Window())
            Mensagem(texto, 0, 0);
    }
    // A nested turn leaves espera_ alone, because the outer operation still uses it. The owner's
    // turn drops it on every way out, exceptions included.
    ~TVezDaEspera()
    {
        if (dono_)
            f_.espera_.reset();
    }
    TVezDaEspera(const TVezDaEspera&) = delete;
    TVezDaEspera& operator=(const TVezDaEspera&) = delete;

private:
    TZEQ_Ftp& f_;
    const bool dono_;
};

QString PrefixoChaveFtp(const QString& pIndicePrimario)
{
    // The 8-bit round trip drops what the code page cannot hold, as stored names always did.
    QString t = AnsiToString(AnsiFromString(pIndicePrimario));
    t.replace(u';', u'_').replace(u',', u'_');
    // The dash closes the key: key "1" with file "2a" gives "1-2a", while key "12" with file "a"
    // gives "12-a".
    return t + u'-';
}

bool NomeFtpValido(const QString& Nome)
{
    if (Nome.isEmpty() || Nome == QLatin1String(".") || Nome == QLatin1String(".."))
        return false;
    for (QChar c : Nome)
        if (c == u'/' || c == u'\\' || c == QChar(0) || c == u'\r' || c == u'\n')
            return false;
    return true;
}

QString LinhaProgressoFtp(double VelocidadeKBs, qint64 Total, qint64 Feito)
{
    QString resta;
    if (VelocidadeKBs > 0) {
        // Whole seconds left, from bytes to KB to time: with 10485760 bytes in total, 5242880 done
        // and 100 KB/s, 5120 KB / 100 = 51.2, cut to 51 and shown as " 0: 0:51". The fields are
        // padded with blanks, not zeros.
        const qint64 s = qint64(std::trunc(double(Total - Feito) / 1024.0 / VelocidadeKBs));
        resta = QStringLiteral("Tempo Restante : ") + QString::asprintf("%2lld:%2lld:%2lld", s / 3600, (s / 60) % 60, s % 60);
    }
    return FormatFloat(QStringLiteral("0.00 KB/s"), VelocidadeKBs) + u'\r' + resta;
}

TZEQ_Ftp::TZEQ_Ftp(TComponent* Owner) : TComponent(Owner)
{
    ftp_.OnWorkBegin = [this](TFtpDirection, qint64 total) { InicioTransferencia(total); };
    ftp_.OnWork = [this](TFtpDirection d, qint64 n) { return Progresso(d, n); };
    ftp_.OnWorkEnd = [this](TFtpDirection) { FimTransferencia(); };
    // OnProgresso is asked before Espera runs, so the caller's function is called even when the
    // window was cancelled, and the window still gets its tick when the caller asks to stop.
    // Outside a transfer both counts are sent as 0, because XTotalTranferencia keeps the last
    // transfer's value.
    ftp_.OnWait = [this] {
        const bool pedido =
            OnProgresso && OnProgresso(TransferrignData ? feito_ : 0, TransferrignData ? XTotalTranferencia : 0);
        return Espera() || pedido;
    };
}

// Defined here because the header only forward-declares TCancelableWait, and the unique_ptr needs
// the complete type to delete it.
TZEQ_Ftp::~TZEQ_Ftp() = default;

TTB* TZEQ_Ftp::prop_TabelaEmpresa() const
{
    // The table is not owned and may be destroyed first; its expired token then turns the stale
    // pointer into nullptr. Read the table through this method, not through tabelaEmpresa_.
    return tabelaEmpresaViva_.expired() ? nullptr : tabelaEmpresa_;
}

void TZEQ_Ftp::SetProp_TabelaEmpresa(TTB* Tabela)
{
    tabelaEmpresa_ = Tabela;
    tabelaEmpresaViva_ = Tabela ? Tabela->AliveToken() : std::weak_ptr<void>();
}

// Picks the settings row by the company table's current "codigo", or company 1 over XConexao when
// there is no such table. A failure is shown and not raised, so the caller cannot tell from the
// call that the old settings are still in force.
void TZEQ_Ftp::CarregaConfiguracoes()
{
    try {
        auto q = std::make_unique<TZEQQuery>();
        TTB* empresa = prop_TabelaEmpresa();
        q->SetConnection(empresa ? empresa->Connection() : XConexao);
        q->SetCommandText(QStringLiteral("select * from TCFG_ANEXOS where cod_empresa = :cod_empresa"));
        q->ParamByName(QStringLiteral("cod_empresa"))
            .SetAsInteger(empresa ? empresa->FieldByName(QStringLiteral("codigo"))->AsInteger() : 1);
        q->Open();
        // Starts from a copy of the present settings, so what the table does not hold, such as TLS
        // and the timeouts, is kept.
        TFtpSettings s = ftp_.Settings();
        s.Host = q->FieldByName(QStringLiteral("HOST"))->AsString();
        s.User = q->FieldByName(QStringLiteral("HOST_USER"))->AsString();
        s.Password = q->FieldByName(QStringLiteral("PASS"))->AsString();
        s.Port = q->FieldByName(QStringLiteral("PORTA"))->AsInteger();
        s.Passive = q->FieldByName(QStringLiteral("PASSIVO"))->AsInteger() == 1;
        const QString proxyHost = q->FieldByName(QStringLiteral("PROXYHOST"))->AsString();
        const QString proxyUser = q->FieldByName(QStringLiteral("PORXYUSER"))->AsString();
        const QString proxyPass = q->FieldByName(QStringLiteral("PROXYPASS"))->AsString();
        const int proxyPort = q->FieldByName(QStringLiteral("PROXYPORTA"))->AsInteger();
        q->Close();
        // Assigned only after every field was read: an error at any column above leaves the former
        // settings whole instead of half replaced.
        ftp_.Settings() = s;
        ProxyHost = proxyHost;
        ProxyUsername = proxyUser;
        ProxyPassword = proxyPass;
        ProxyPort = quint16(proxyPort);
    } catch (const std::exception& e) {
        MostraErro(e);
    }
}

// False means that a connection was already open, not that connecting failed; a failure always
// throws. The attempts follow each other without a pause, and a refused login ends them at once.
bool TZEQ_Ftp::Conectar()
{
    if (ftp_.Connected())
        return false;
    for (int i = 1;; ++i) {
        try {
            ftp_.Connect();
            return true;
        } catch (const std::exception& e) {
            xMsgErro = TextoDe(e);
            if (Definitivo(e) || i >= Tentativas)
                LancaComo(e, QStringLiteral("Erro ao tentar conectar ao FTP: ") + xMsgErro);
        }
    }
}

bool TZEQ_Ftp::Desconectar()
{
    try {
        if (!ftp_.Connected())
            return false;
        ftp_.Disconnect();
        // The next login starts from the root, so the remembered folder goes back with it. False
        // covers both "was not connected" and a disconnect that failed.
        pastaAtual_ = QStringLiteral("/");
        return true;
    } catch (const std::exception& e) {
        MostraErro(e);
        return false;
    }
}

bool TZEQ_Ftp::ProcuraNaPasta(const QString& Nome)
{
    // "facts; name": a file of that name counts as well.
    for (const QString& linha : ftp_.ListFacts(pastaAtual_)) {
        // Only the first blank separates facts from name: in "type=dir; NOTAS 2" the name is
        // "NOTAS 2", blanks and all. The comparison is case-sensitive, and a line without a blank
        // is skipped.
        const qsizetype branco = linha.indexOf(u' ');
        if (branco >= 0 && linha.mid(branco + 1) == Nome)
            return true;
    }
    return false;
}

// Looks in the current folder, which is the root only as long as no EntraNaPasta has moved into a
// table's folder.
bool TZEQ_Ftp::ExistsDir(const QString& pNomeDiretorio)
{
    try {
        return ProcuraNaPasta(pNomeDiretorio);
    } catch (const EFtpAborted&) {
        throw; // a stop goes on to the operation, which ends without a word
    } catch (const std::exception& e) {
        MostraErro(e);
        return false;
    }
}

// Always starts from the root, since table folders exist only there, and moves pastaAtual_ only
// after both checks. On false or on an exception from the server, pastaAtual_ is therefore "/",
// never a half-entered folder.
bool TZEQ_Ftp::EntraNaPasta(const QString& Nome)
{
    ExigeNome(Nome);
    pastaAtual_ = QStringLiteral("/");
    // A listing that fails is the server's failure, never a missing folder.
    if (!ProcuraNaPasta(Nome)) {
        MsgInfo(QStringLiteral("A pasta") + Nome + QStringLiteral(" não existe no FTP"));
        return false;
    }
    // The listing also matches plain files, so this tells a folder from a file of the same name.
    if (!ftp_.FolderExists(Pasta(Nome)))
        return false;
    pastaAtual_ = Pasta(Nome);
    return true;
}

// The outside form of EntraNaPasta: a server failure becomes false, with its text in xMsgErro. A
// folder that is merely missing also gives false but leaves xMsgErro as it was.
bool TZEQ_Ftp::AlterarDiretorio(const QString& pNomeDaPasta)
{
    try {
        return EntraNaPasta(pNomeDaPasta);
    } catch (const std::exception& e) {
        xMsgErro = TextoDe(e);
        return false;
    }
}

// False stands for "already there" as well as for a failure. SubirArquivo therefore ignores the
// result and lets EntraNaPasta decide whether the folder can be used.
bool TZEQ_Ftp::CriarDiretorio(const QString& pNomeTabela)
{
    try {
        ExigeNome(pNomeTabela);
        pastaAtual_ = QStringLiteral("/");
        if (ProcuraNaPasta(pNomeTabela))
            return false;
        ftp_.MakeFolder(Pasta(pNomeTabela));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Checks the names, connects, makes sure of the folder, zips into the temporary folder and hands
// the archive to Envia. With pCompactar false nothing is zipped: the archive must already lie in
// the temporary folder under the name built here, and pLocalDoArquivo only supplies the file name.
// CopiarArquivo relies on this.
bool TZEQ_Ftp::SubirArquivo(const QString& pLocalDoArquivo, const QString& pNomeTabela,
                            const QString& pIndicePrimario, bool pCompactar)
{
    TVezDaEspera vez(*this, QStringLiteral("Subindo Arquivo no FTP...Aguarde!"));
    QString arquivoZip;
    bool ok = false;
    try {
        const QString nomeZip = PrefixoChaveFtp(pIndicePrimario) + QFileInfo(pLocalDoArquivo).fileName() +
                                QStringLiteral(".zip");
        ExigeNome(pNomeTabela);
        ExigeNome(nomeZip);
        const QString temp = PastaTemporariaAvisando(xMsgErro);
        Conectar();
        CriarDiretorio(pNomeTabela);
        if (EntraNaPasta(pNomeTabela)) {
            // Joined without a separator, so the temporary folder's path has to end in one;
            // BaixarArquivo and CopiarArquivo build their paths the same way.
            arquivoZip = temp + nomeZip;
            if (pCompactar) {
                bool compactou = false;
                xMsgErro.clear();
                // A false result and an exception both use up an attempt; the text of the last one
                // goes into the error raised below.
                for (int i = 1; i <= Tentativas && !compactou; ++i) {
                    try {
                        compactou = CompactarArquivo(pLocalDoArquivo, arquivoZip, &xMsgErro);
                    } catch (const std::exception& e) {
                        xMsgErro = TextoDe(e);
                    }
                }
                if (!compactou)
                    throw EFtpError(QStringLiteral("Erro ao compactar arquivo: ") + xMsgErro);
            }
            Envia(arquivoZip, nomeZip);
            ok = true;
        }
    } catch (const std::exception& e) {
        ok = false;
        xMsgErro = TextoDe(e); // the failure, as it was raised
        Desconectar();
    }
    // Runs after success and failure alike, and also removes an archive that a copy had placed
    // there.
    if (!arquivoZip.isEmpty() && QFileInfo::exists(arquivoZip))
        QFile::remove(arquivoZip);
    FechaMensagem();
    // After a failure the handler has normally disconnected already, and this call then just
    // returns false.
    Desconectar();
    return ok;
}

// Sends the archive under a temporary name and renames it once complete. Both names are fixed
// before the loop, so each attempt sends the whole file again to the same place and ApagaParcial
// knows which leftover to remove. Ends only by success or by throwing.
void TZEQ_Ftp::Envia(const QString& ArquivoZip, const QString& NomeZip)
{
    const QString final = pastaAtual_ + u'/' + NomeZip;
    const QString parcial = pastaAtual_ + u'/' + NomeTemporarioFtp(NomeZip);
    for (xTentativas = 1;; ++xTentativas) {
        try {
            ftp_.Upload(ArquivoZip, parcial);
            try {
                ftp_.Rename(parcial, final);
            } catch (const EFtpError& e) {
                if (Definitivo(e))
                    throw;
                // A server that will not rename onto an existing file: the old archive
                // goes only now that the new one is whole beside it.
                bool apagou = false;
                try {
                    ftp_.Delete(final);
                    apagou = true;
                } catch (const EFtpError& d) {
                    if (Definitivo(d))
                        throw;
                }
                // The inner handler is finished here, so this rethrows the rename's error, not the
                // delete's. The outer handler then counts a failed attempt.
                if (!apagou)
                    throw;
                ftp_.Rename(parcial, final);
            }
            return;
        } catch (const std::exception& e) {
            xMsgErro = TextoDe(e);
            if (Definitivo(e) || xTentativas >= Tentativas) {
                // A silent server would only hold the screen again.
                if (!dynamic_cast<const EFtpTimeout*>(&e))
                    ApagaParcial(parcial);
                LancaComo(e, QStringLiteral("Erro ao enviar arquivo ao FTP: ") + xMsgErro);
            }
        }
    }
}

void TZEQ_Ftp::ApagaParcial(const QString& Parcial)
{
    // Best effort, briefly, even after a stop was asked: a leftover never counts as an
    // attachment, it only takes room.
    TFtpSettings& s = ftp_.Settings();
    // s refers to the client's live settings, so the old values must be kept and put back. The
    // limits are only ever lowered: 30000 ms becomes 5000, while 3000 stays 3000.
    const int conecta = s.ConnectTimeoutMs, espera = s.StallTimeoutS;
    s.ConnectTimeoutMs = std::min(conecta, 5000);
    s.StallTimeoutS = std::min(espera, 5);
    // With the callback in place, a stop already asked for would end this delete too. It is moved
    // out and back in, not copied.
    auto onWait = std::exchange(ftp_.OnWait, nullptr);
    try {
        ftp_.Delete(Parcial);
    } catch (const std::exception&) {
    }
    // Reached after a failed delete as well, because the empty handler above swallows the error;
    // leaving earlier would lose the callback and the caller's timeouts.
    ftp_.OnWait = std::move(onWait);
    s.ConnectTimeoutMs = conecta;
    s.StallTimeoutS = espera;
}

// Returns true or throws, never false: EAbort for a stop, EFtpError for the rest. The arguments
// are checked first, before a window opens or the server is contacted; then come the download
// rounds, the disconnect and, when asked for, the unpacking.
bool TZEQ_Ftp::BaixarArquivo(const QString& pLocalParaSalvarArquivo, const QString& pNomeTabela,
                             const QString& pIndicePrimario, const QString& pArquivoOrigem, bool pDescompactar,
                             const QString& pArquivoDestino)
{
    const QString falha = QStringLiteral("Erro ao baixar arquivo do FTP: ");
    const QString nomeZip = PrefixoChaveFtp(pIndicePrimario) + pArquivoOrigem + QStringLiteral(".zip");
    if (!NomeFtpValido(pNomeTabela) || !NomeFtpValido(pArquivoOrigem) || !NomeFtpValido(nomeZip))
        throw EFtpError(falha + QStringLiteral("Nome inválido para o FTP: ") +
                        (NomeFtpValido(pNomeTabela) ? nomeZip : pNomeTabela));
    // A blank destination name means that the file keeps its original one.
    const QString alvo = pArquivoDestino.trimmed().isEmpty() ? pArquivoOrigem : pArquivoDestino;
    if (pDescompactar && !NomeFtpValido(alvo))
        throw EFtpError(falha + QStringLiteral("Nome inválido para o arquivo extraído: ") + alvo);
    // An empty folder would mean the current one, wherever that is.
    if (pDescompactar && pLocalParaSalvarArquivo.trimmed().isEmpty())
        throw EFtpError(falha + QStringLiteral("Pasta de destino não informada"));
    QString local;
    try {
        // With pDescompactar false the archive is the result and stays here, where CopiarArquivo
        // picks it up.
        local = PastaTemporariaFtp() + nomeZip;
    } catch (const EFtpError& e) {
        xMsgErro = e.Message();
        throw EFtpError(falha + xMsgErro);
    }
    TVezDaEspera vez(*this, QStringLiteral("Baixando Arquivo do FTP...Aguarde!"));
    bool ok = false;
    bool parou = false;
    // Every round starts on a fresh connection, since the handler disconnects and Conectar opens a
    // new one. A missing folder is thrown so that it takes the same path as a failed transfer.
    for (xTentativas = 1; !ok && xTentativas <= Tentativas; ++xTentativas) {
        try {
            Conectar();
            if (!EntraNaPasta(pNomeTabela))
                throw EFtpError(QStringLiteral("A pasta") + pNomeTabela + QStringLiteral(" não existe no FTP"));
            ftp_.Download(pastaAtual_ + u'/' + nomeZip, local);
            ok = true;
        } catch (const std::exception& e) {
            xMsgErro = TextoDe(e);
            Desconectar();
            // "Cancelar" during a listing reaches here as a missing folder.
            if (Definitivo(e) || Cancelado()) {
                // A refused login and a stop both leave the loop, but only the stop may end as
                // EAbort; the refusal still has to be reported as an error.
                parou = dynamic_cast<const EFtpAborted*>(&e) != nullptr || Cancelado();
                break;
            }
        }
    }
    // Unpacking works on the local archive alone, so the server is released first.
    Desconectar();
    if (!ok) {
        FechaMensagem();
        if (parou)
            throw EAbort(QStringLiteral("Transferência cancelada"));
        throw EFtpError(falha + xMsgErro);
    }
    if (pDescompactar) {
        QStringList recusadas;
        try {
            ExtraiAnexoFtp(local, pArquivoOrigem, QDir(pLocalParaSalvarArquivo).filePath(alvo), recusadas);
        } catch (const std::exception& e) {
            FechaMensagem();
            xMsgErro = TextoDe(e);
            throw EFtpError(falha + xMsgErro);
        }
        // Refused entries are only reported; the attachment itself was extracted, and the call
        // still succeeds.
        if (!recusadas.isEmpty())
            MsgInfo(QStringLiteral("O arquivo \"%1\" do FTP guarda só o anexo \"%2\"; estas entradas foram recusadas e "
                                   "não foram extraídas: %3")
                        .arg(nomeZip, pArquivoOrigem, recusadas.join(QStringLiteral(", "))));
    }
    FechaMensagem();
    return true;
}

bool TZEQ_Ftp::ApagarArquivo(const QString& pNomeTabela, const QString& pIndicePrimario, const QString& pArquivo)
{
    bool ok = false;
    try {
        const QString nomeZip = PrefixoChaveFtp(pIndicePrimario) + QFileInfo(pArquivo).fileName() + QStringLiteral(".zip");
        ExigeNome(pNomeTabela);
        // Checked besides nomeZip because fileName() drops any path: "a/b.pdf" would become
        // "b.pdf", pass the next check and delete another attachment than the one named.
        ExigeNome(pArquivo);
        ExigeNome(nomeZip);
        Conectar();
        if (EntraNaPasta(pNomeTabela)) {
            ftp_.Delete(pastaAtual_ + u'/' + nomeZip);
            ok = true;
        }
    } catch (const std::exception&) {
        ok = false;
    }
    Desconectar();
    return ok;
}

// Only ".zip" is added, so pArquivo must already carry the key prefix: "1_25-nota.pdf" finds
// "1_25-nota.pdf.zip". The connection stays open after a normal answer and is closed after a
// failure, which gives false just like "not found".
bool TZEQ_Ftp::Procurar(const QString& pArquivo, const QString& pNomeTabela)
{
    try {
        ExigeNome(pNomeTabela);
        Conectar();
        if (!EntraNaPasta(pNomeTabela))
            return false;
        return ftp_.ListNames(pastaAtual_).contains(pArquivo + QStringLiteral(".zip"));
    } catch (const std::exception&) {
        Desconectar();
        return false;
    }
}

// Copies by way of the temporary folder: download the archive still zipped, rename it for the
// destination key, upload it as it is. The turn taken first makes this the window's owner for both
// halves.
bool TZEQ_Ftp::CopiarArquivo(const QString& pArquivo, const QString& nomeTabelaOrigem,
                             const QString& pIndicePrimarioOrigem, const QString& nomeTabelaDestino,
                             const QString& pIndicePrimarioDestino)
{
    TVezDaEspera vez(*this, QStringLiteral("Baixando Arquivo do FTP...Aguarde!"));
    try {
        const QString origem = PrefixoChaveFtp(pIndicePrimarioOrigem) + pArquivo + QStringLiteral(".zip");
        const QString destino = PrefixoChaveFtp(pIndicePrimarioDestino) + pArquivo + QStringLiteral(".zip");
        ExigeNome(pArquivo);
        ExigeNome(origem);
        ExigeNome(destino);
        // Without it the copy fails like any other error below.
        const QString temp = PastaTemporariaAvisando(xMsgErro);
        BaixarArquivo(temp, nomeTabelaOrigem, pIndicePrimarioOrigem, pArquivo, false, QString());
        // An equal key in another table: the downloaded archive already has the name.
        if (origem != destino) {
            // QFile::rename does not overwrite, so a leftover of that name would make the next
            // step fail.
            QFile::remove(temp + destino);
            if (!QFile::rename(temp + origem, temp + destino))
                return false;
        }
        // SubirArquivo builds the same destino from pArquivo and the destination key, finds the
        // renamed archive there and deletes it afterwards.
        return SubirArquivo(pArquivo, nomeTabelaDestino, pIndicePrimarioDestino, false);
    } catch (const std::exception&) {
        return false;
    }
}

// Resets the per-transfer state; an AbortTransfer set before this point is dropped. Without a
// total from the client, the expected size is whatever the caller put in BytesToTransfer
// beforehand.
void TZEQ_Ftp::InicioTransferencia(qint64 total)
{
    TransferrignData = true;
    AbortTransfer = false;
    feito_ = 0;
    STime = Now();
    if (total > 0) {
        XTotalTranferencia = total;
    } else {
        XTotalTranferencia = BytesToTransfer;
        VelocidadeMedia = 0;
    }
}

bool TZEQ_Ftp::Progresso(TFtpDirection d, qint64 n)
{
    feito_ = n;
    // TDateTime counts days, so the factor gives milliseconds, rounded and turned into seconds.
    // The speed is the average since the start: 512000 bytes in 2.5 s are 500 KB / 2.5 = 200 KB/s.
    const double decorrido = std::round((Now() - STime) * 86400000.0) / 1000.0;
    // The first bytes can arrive within the same millisecond; the previous speed then stands, and
    // nothing is divided by zero.
    if (decorrido > 0)
        VelocidadeMedia = double(n) / 1024.0 / decorrido;
    const QString linha = (d == TFtpDirection::Download ? QStringLiteral("Velocidade de Download ")
                                                         : QStringLiteral("Velocidade de Upload ")) +
                          LinhaProgressoFtp(VelocidadeMedia, XTotalTranferencia, n);
    // The line is only stored here. Espera shows it at its own pace, so frequent progress calls do
    // not redraw the label each time.
    if (espera_) {
        espera_->SetProgress(n, XTotalTranferencia);
        linhaEspera_ = linha;
    }
    // The library's window is used only while the cancelable one is not visible. Its arguments are
    // int, hence the cap at INT_MAX for transfers of 2 GB and more.
    if (n % 10 == 0 && !(espera_ && espera_->Window()))
        Mensagem(linha, int(qMin<qint64>(n, INT_MAX)), int(qMin<qint64>(XTotalTranferencia, INT_MAX)));
    // Read and cleared together, so one request stops one transfer.
    const bool aborta = AbortTransfer;
    AbortTransfer = false;
    return aborta;
}

// Clearing BytesToTransfer keeps one transfer's size from serving as the next one's total, and
// with TransferrignData false OnWait reports 0 and 0 again.
void TZEQ_Ftp::FimTransferencia()
{
    BytesToTransfer = 0;
    TransferrignData = false;
    feito_ = 0;
    VelocidadeMedia = 0;
    if (espera_)
        espera_->SetProgress(0, 0);
    FechaMensagem();
}

// Called through OnWait during requests; true asks the client to stop. Operations that take no
// turn, such as ApagarArquivo and Procurar, have no espera_ and cannot be cancelled this way.
bool TZEQ_Ftp::Espera()
{
    if (!espera_)
        return false;
    const bool mostrava = espera_->Window() != nullptr;
    // The timer is invalid until its first start, so the first line appears at once; later ones
    // wait for the interval.
    if (!linhaEspera_.isEmpty() && (!linhaMostrada_.isValid() || linhaMostrada_.elapsed() >= kLinhaCadaMs)) {
        // The label breaks lines at LF; the line keeps its CR for the library's window.
        espera_->SetText(QString(linhaEspera_).replace(u'\r', u'\n'));
        linhaMostrada_.start();
    }
    const bool cancelado = espera_->Tick();
    // Tick may be the call that opens the window, which is why its state was noted beforehand; the
    // library's window is closed just on that change.
    if (!mostrava && espera_->Window())
        FechaMensagem(); // one window at a time
    return cancelado;
}

// Lets BaixarArquivo recognise a cancel that surfaced as some other error.
bool TZEQ_Ftp::Cancelado() const
{
    return espera_ && espera_->Cancelled();
}
