// TZEQ_Ftp: settings, folders, and the zipped transfers with their retries and progress.
#include "Framework/data/ZEQFtp.h"

#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesSistema.h"
#include "Framework/functions/StrUtils.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/FormatSettings.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace {

constexpr int Tentativas = 5;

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

void ExigeNome(const QString& Nome)
{
    if (!NomeFtpValido(Nome))
        throw EFtpError(QStringLiteral("Nome inválido para o FTP: ") + Nome);
}

QString Pasta(const QString& Tabela)
{
    return QStringLiteral("/") + Tabela;
}

} // namespace

QString PrefixoChaveFtp(const QString& pIndicePrimario)
{
    // The 8-bit round trip drops what the code page cannot hold, as stored names always did.
    QString t = AnsiToString(AnsiFromString(pIndicePrimario));
    t.replace(u';', u'_').replace(u',', u'_');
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
}

TZEQ_Ftp::~TZEQ_Ftp() = default;

TTB* TZEQ_Ftp::prop_TabelaEmpresa() const
{
    return tabelaEmpresaViva_.expired() ? nullptr : tabelaEmpresa_;
}

void TZEQ_Ftp::SetProp_TabelaEmpresa(TTB* Tabela)
{
    tabelaEmpresa_ = Tabela;
    tabelaEmpresaViva_ = Tabela ? Tabela->AliveToken() : std::weak_ptr<void>();
}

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
        ftp_.Settings() = s;
        ProxyHost = proxyHost;
        ProxyUsername = proxyUser;
        ProxyPassword = proxyPass;
        ProxyPort = quint16(proxyPort);
    } catch (const std::exception& e) {
        MostraErro(e);
    }
}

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
        }
        if (i >= Tentativas)
            throw EFtpError(QStringLiteral("Erro ao tentar conectar ao FTP: ") + xMsgErro);
    }
}

bool TZEQ_Ftp::Desconectar()
{
    try {
        if (!ftp_.Connected())
            return false;
        ftp_.Disconnect();
        pastaAtual_ = QStringLiteral("/");
        return true;
    } catch (const std::exception& e) {
        MostraErro(e);
        return false;
    }
}

bool TZEQ_Ftp::ExistsDir(const QString& pNomeDiretorio)
{
    try {
        // "facts; name": a file of that name counts as well.
        for (const QString& linha : ftp_.ListFacts(pastaAtual_)) {
            const qsizetype branco = linha.indexOf(u' ');
            if (branco >= 0 && linha.mid(branco + 1) == pNomeDiretorio)
                return true;
        }
        return false;
    } catch (const std::exception& e) {
        MostraErro(e);
        return false;
    }
}

bool TZEQ_Ftp::AlterarDiretorio(const QString& pNomeDaPasta)
{
    try {
        ExigeNome(pNomeDaPasta);
        pastaAtual_ = QStringLiteral("/");
        if (!ExistsDir(pNomeDaPasta)) {
            MsgInfo(QStringLiteral("A pasta") + pNomeDaPasta + QStringLiteral(" não existe no FTP"));
            return false;
        }
        if (!ftp_.FolderExists(Pasta(pNomeDaPasta)))
            return false;
        pastaAtual_ = Pasta(pNomeDaPasta);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TZEQ_Ftp::CriarDiretorio(const QString& pNomeTabela)
{
    try {
        ExigeNome(pNomeTabela);
        pastaAtual_ = QStringLiteral("/");
        if (ExistsDir(pNomeTabela))
            return false;
        ftp_.MakeFolder(Pasta(pNomeTabela));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TZEQ_Ftp::SubirArquivo(const QString& pLocalDoArquivo, const QString& pNomeTabela,
                            const QString& pIndicePrimario, bool pCompactar)
{
    Mensagem(QStringLiteral("Subindo Arquivo no FTP...Aguarde!"), 0, 0);
    QString arquivoZip;
    bool ok = false;
    try {
        const QString nomeZip = PrefixoChaveFtp(pIndicePrimario) + QFileInfo(pLocalDoArquivo).fileName() +
                                QStringLiteral(".zip");
        ExigeNome(pNomeTabela);
        ExigeNome(nomeZip);
        Conectar();
        CriarDiretorio(pNomeTabela);
        if (AlterarDiretorio(pNomeTabela)) {
            arquivoZip = GetTempDir() + nomeZip;
            if (pCompactar) {
                bool compactou = false;
                xMsgErro.clear();
                for (int i = 1; i <= Tentativas && !compactou; ++i) {
                    try {
                        compactou = CompactarArquivo(pLocalDoArquivo, arquivoZip);
                        if (!compactou)
                            xMsgErro = pLocalDoArquivo;
                    } catch (const std::exception& e) {
                        xMsgErro = TextoDe(e);
                    }
                }
                if (!compactou)
                    throw EFtpError(QStringLiteral("Erro ao compactar arquivo: ") + xMsgErro);
            }
            for (xTentativas = 1;; ++xTentativas) {
                try {
                    ftp_.Upload(arquivoZip, pastaAtual_ + u'/' + nomeZip);
                    ok = true;
                    break;
                } catch (const std::exception& e) {
                    xMsgErro = TextoDe(e);
                }
                if (xTentativas >= Tentativas)
                    throw EFtpError(QStringLiteral("Erro ao enviar arquivo ao FTP: ") + xMsgErro);
            }
        }
    } catch (const std::exception&) {
        ok = false;
        Desconectar();
    }
    if (!arquivoZip.isEmpty() && QFileInfo::exists(arquivoZip))
        QFile::remove(arquivoZip);
    FechaMensagem();
    Desconectar();
    return ok;
}

bool TZEQ_Ftp::BaixarArquivo(const QString& pLocalParaSalvarArquivo, const QString& pNomeTabela,
                             const QString& pIndicePrimario, const QString& pArquivoOrigem, bool pDescompactar,
                             const QString& pArquivoDestino)
{
    const QString nomeZip = PrefixoChaveFtp(pIndicePrimario) + pArquivoOrigem + QStringLiteral(".zip");
    if (!NomeFtpValido(pNomeTabela) || !NomeFtpValido(pArquivoOrigem) || !NomeFtpValido(nomeZip))
        throw EFtpError(QStringLiteral("Erro ao baixar arquivo do FTP: Nome inválido para o FTP: ") +
                        (NomeFtpValido(pNomeTabela) ? nomeZip : pNomeTabela));
    Mensagem(QStringLiteral("Baixando Arquivo do FTP...Aguarde!"), 0, 0);
    bool ok = false;
    for (xTentativas = 1; !ok && xTentativas <= Tentativas; ++xTentativas) {
        try {
            Conectar();
            if (!AlterarDiretorio(pNomeTabela))
                throw EFtpError(QStringLiteral("A pasta") + pNomeTabela + QStringLiteral(" não existe no FTP"));
            const QString local = GetTempDir() + nomeZip;
            ftp_.Download(pastaAtual_ + u'/' + nomeZip, local);
            if (pDescompactar) {
                try {
                    const QString destino = pArquivoDestino.trimmed();
                    if (!DescompactarArquivo(local, pLocalParaSalvarArquivo, !destino.isEmpty(), pArquivoDestino))
                        throw EFtpError(QStringLiteral("Não foi possível descompactar ") + local);
                } catch (const std::exception& e) {
                    MostraErro(e);
                }
            }
            ok = true;
        } catch (const std::exception& e) {
            xMsgErro = TextoDe(e);
            Desconectar();
        }
    }
    Desconectar();
    FechaMensagem();
    if (!ok)
        throw EFtpError(QStringLiteral("Erro ao baixar arquivo do FTP: ") + xMsgErro);
    return true;
}

bool TZEQ_Ftp::ApagarArquivo(const QString& pNomeTabela, const QString& pIndicePrimario, const QString& pArquivo)
{
    bool ok = false;
    try {
        const QString nomeZip = PrefixoChaveFtp(pIndicePrimario) + QFileInfo(pArquivo).fileName() + QStringLiteral(".zip");
        ExigeNome(pNomeTabela);
        ExigeNome(pArquivo);
        ExigeNome(nomeZip);
        Conectar();
        if (AlterarDiretorio(pNomeTabela)) {
            ftp_.Delete(pastaAtual_ + u'/' + nomeZip);
            ok = true;
        }
    } catch (const std::exception&) {
        ok = false;
    }
    Desconectar();
    return ok;
}

bool TZEQ_Ftp::Procurar(const QString& pArquivo, const QString& pNomeTabela)
{
    try {
        ExigeNome(pNomeTabela);
        Conectar();
        if (!AlterarDiretorio(pNomeTabela))
            return false;
        return ftp_.ListNames(pastaAtual_).contains(pArquivo + QStringLiteral(".zip"));
    } catch (const std::exception&) {
        Desconectar();
        return false;
    }
}

bool TZEQ_Ftp::CopiarArquivo(const QString& pArquivo, const QString& nomeTabelaOrigem,
                             const QString& pIndicePrimarioOrigem, const QString& nomeTabelaDestino,
                             const QString& pIndicePrimarioDestino)
{
    try {
        const QString origem = PrefixoChaveFtp(pIndicePrimarioOrigem) + pArquivo + QStringLiteral(".zip");
        const QString destino = PrefixoChaveFtp(pIndicePrimarioDestino) + pArquivo + QStringLiteral(".zip");
        ExigeNome(pArquivo);
        ExigeNome(origem);
        ExigeNome(destino);
        const QString temp = GetTempDir();
        BaixarArquivo(temp, nomeTabelaOrigem, pIndicePrimarioOrigem, pArquivo, false, QString());
        QFile::remove(temp + destino);
        if (!QFile::rename(temp + origem, temp + destino))
            return false;
        return SubirArquivo(pArquivo, nomeTabelaDestino, pIndicePrimarioDestino, false);
    } catch (const std::exception&) {
        return false;
    }
}

void TZEQ_Ftp::InicioTransferencia(qint64 total)
{
    TransferrignData = true;
    AbortTransfer = false;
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
    const double decorrido = std::round((Now() - STime) * 86400000.0) / 1000.0;
    if (decorrido > 0)
        VelocidadeMedia = double(n) / 1024.0 / decorrido;
    const QString linha = LinhaProgressoFtp(VelocidadeMedia, XTotalTranferencia, n);
    if (n % 10 == 0)
        Mensagem((d == TFtpDirection::Download ? QStringLiteral("Velocidade de Download ")
                                                : QStringLiteral("Velocidade de Upload ")) +
                     linha,
                 int(qMin<qint64>(n, INT_MAX)), int(qMin<qint64>(XTotalTranferencia, INT_MAX)));
    const bool aborta = AbortTransfer;
    AbortTransfer = false;
    return aborta;
}

void TZEQ_Ftp::FimTransferencia()
{
    BytesToTransfer = 0;
    TransferrignData = false;
    VelocidadeMedia = 0;
    FechaMensagem();
}
