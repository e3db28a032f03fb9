// TClientProtocol: route table, queue of messages without a route, the send procedure.
#include "messaging/ClientProtocol.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/FormatSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <chrono>

namespace {

constexpr double kSecond = 1.0 / SecsPerDay;
const QString kUnicoDestinatario = QStringLiteral(
    "O seu tipo de comunicação permite enviar mensagem apenas para um único destinatário, sua consulta retornou mais que um!");

bool Matches(const TProClienteDescricao& r, const QString& nome)
{
    return r.NomeInstancia == nome || r.ID == nome;
}

// Sends block for as long as a file transfer waits for acknowledgements, so they get a pool
// of their own that grows past the core count instead of starving acknowledgements.
QThreadPool& SendPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(std::max(64, QThread::idealThreadCount() * 8));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

} // namespace

bool TClientProtocol::RunTask(std::function<void()> task)
{
    {
        std::lock_guard lock(tasksMutex_);
        if (stopping_)
            return false;
        ++tasksRunning_;
    }
    SendPool().start([this, task = std::move(task)] {
        try {
            task();
        } catch (...) {
        }
        std::lock_guard lock(tasksMutex_);
        --tasksRunning_;
        tasksDone_.notify_all();
    });
    return true;
}

bool TClientProtocol::SendMessage(const QString& pNome, const QString& pParametro1, const QString& pTipo,
                                  const QString& pAcao, const QString& pControle, const QString& pMensagem, bool,
                                  const QString& pParametro2, const QString& pParametro3)
{
    SendMessage(pNome, pParametro1, pTipo, pAcao, pControle, pMensagem, pParametro2, pParametro3);
    return true;
}

QString TClientProtocol::SendMessage(const QString& pNome, const QString& pParametro1, const QString& pTipo,
                                     const QString& pAcao, const QString& pControle, const QString& pMensagem,
                                     const QString& pParametro2, const QString& pParametro3)
{
    TProtMsg m = TProtMsg::New();
    m.IDOrigem = SessionID();
    m.IDDestino = pNome;
    m.Controle = pControle;
    m.Tipo = pTipo;
    m.Acao = pAcao;
    m.Parametro1 = pParametro1;
    m.Parametro2 = pParametro2;
    m.Parametro3 = pParametro3;
    m.Mensagem = pMensagem;
    const QString id = m.ID;
    RunTask([this, m] { SendMessageProc(m, false, QString()); });
    return id;
}

void TClientProtocol::SendMessage(const QString& pIDDestino, const QString& pTipo, const QString& pAcao,
                                  const QString& pMensagem)
{
    TProtMsg m = TProtMsg::New();
    m.IDOrigem = SessionID();
    m.IDDestino = pIDDestino;
    m.Tipo = pTipo;
    m.Acao = pAcao;
    m.Mensagem = pMensagem;
    RunTask([this, m] { SendMessageProc(m, false, QString()); });
}

void TClientProtocol::SendMessage(const TProtMsg& pMensagem)
{
    RunTask([this, m = pMensagem] { SendMessageProc(m, false, QString()); });
}

void TClientProtocol::SendMessage(const TProtMsg&, const QString&) {}

void TClientProtocol::ReplyMessage(const QString& AID, const QString& ADestinatario, const QString& ATipo,
                                   const QString& AAcao, const QString& AReservado1, const QString& AReservado2,
                                   const QString& AReservado3, const QString& AConteudo)
{
    TProtMsg m = TProtMsg::New();
    m.ID = AID;
    m.IDDestino = ADestinatario;
    m.Tipo = ATipo;
    m.Acao = AAcao;
    m.Parametro1 = AReservado1;
    m.Parametro2 = AReservado2;
    m.Parametro3 = AReservado3;
    m.Mensagem = AConteudo;
    SendMessageProc(m, false, QString());
}

void TClientProtocol::PesquisaRota(const QString& pGrupo, const QString& pSubGrupo)
{
    TProClienteDescricao d;
    d.Grupo = pGrupo;
    d.SubGrupo = pSubGrupo;
    PedirAoRouter(QStringLiteral("pesq.lista"), d);
}

void TClientProtocol::PesquisaRota(const QString& pNome)
{
    TProClienteDescricao d;
    d.NomeInstancia = pNome;
    PedirAoRouter(QStringLiteral("pesq"), d);
}

// A route search: the query is a description with only the searched fields set.
void TClientProtocol::PedirAoRouter(const QString& acao, const TProClienteDescricao& consulta)
{
    TProtMsg m = TProtMsg::New();
    m.IDOrigem = SessionID();
    m.IDDestino = QStringLiteral("ROUTER");
    m.Tipo = QStringLiteral("sys.router");
    m.Acao = acao;
    m.Mensagem = consulta.ToText();
    SendMessageProc(m, false, QString());
}

void TClientProtocol::AdicionarRota(const QString& pInfo)
{
    TProClienteDescricao d;
    d.FromText(pInfo);
    std::lock_guard lock(routesMutex_);
    for (const auto& r : rotas_)
        if (r.ID == d.ID)
            return;
    rotas_.push_back(d);
}

std::vector<TProClienteDescricao> TClientProtocol::Rotas() const
{
    std::lock_guard lock(routesMutex_);
    return rotas_;
}

QString TClientProtocol::RetornarRotas() const
{
    QString r;
    for (const auto& d : Rotas()) {
        r += QStringLiteral("\r\n");
        const std::pair<const char*, QString> lines[] = {
            {"   Grupo: ", d.Grupo}, {"   SubGrupo: ", d.SubGrupo}, {"   Nome: ", d.Nome}, {"   ID: ", d.ID},
            {"   Versao: ", d.Versao}, {"   Descricao: ", d.Descricao}, {"   Propriedades: ", d.Propriedades},
            {"   Dominio: ", d.Dominio}, {"   Metodos: ", d.Metodos}, {"   Eventos: ", d.Eventos},
            {"   RouterID: ", d.RouterID}, {"   Disponibilidade: ", QString::number(d.Disponibilidade)},
            {"   DtUltimaMsg: ", FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), d.DtUltimaMsg)}};
        for (const auto& [label, value] : lines)
            r += QLatin1String(label) + value + QStringLiteral("\r\n");
    }
    return r;
}

bool TClientProtocol::ExisteRota(const QString& pNome) const
{
    std::lock_guard lock(routesMutex_);
    bool found = false;
    for (const auto& r : rotas_) {
        if (!Matches(r, pNome))
            continue;
        if (tipoComunicacao_ != ctApenasPontoAPonto)
            return true;
        if (found)
            throw Exception(kUnicoDestinatario);
        found = true;
    }
    return found;
}

int TClientProtocol::IndiceRota(const QString& pID) const
{
    std::lock_guard lock(routesMutex_);
    for (size_t i = 0; i < rotas_.size(); ++i)
        if (rotas_[i].ID == pID)
            return static_cast<int>(i);
    return -1;
}

void TClientProtocol::LimparRotasEFila()
{
    {
        std::lock_guard lock(routesMutex_);
        rotas_.clear();
    }
    std::lock_guard lock(queueMutex_);
    semRota_.clear();
}

int TClientProtocol::MensagensSemRota() const
{
    std::lock_guard lock(queueMutex_);
    return static_cast<int>(semRota_.size());
}

int TClientProtocol::TransferenciasEmCurso() const
{
    std::lock_guard lock(transfersMutex_);
    return static_cast<int>(transferencias_.size());
}

void TClientProtocol::AdicionarMsgSemRota(const TProtMsg& msg)
{
    std::lock_guard lock(queueMutex_);
    semRota_.push_back(RMsgSemRota{msg, Now()});
}

void TClientProtocol::ReenviarMsgSemRota()
{
    std::vector<TProtMsg> prontas;
    {
        std::lock_guard lock(queueMutex_);
        const TDateTime now = Now();
        for (int i = static_cast<int>(semRota_.size()) - 1; i >= 0; --i) {
            const RMsgSemRota& e = semRota_[static_cast<size_t>(i)];
            bool send = false;
            if (now - e.Data > timings_.QueueTimeoutSecs * kSecond) {
                // no route came in time: dropped
            } else {
                try {
                    send = ExisteRota(e.Mensagem.IDDestino);
                } catch (const std::exception& ex) {
                    Log(ltError, QStringLiteral("[SendMessageProc] [trace: fila] Erro: ") + QString::fromUtf8(ex.what()));
                    continue;
                }
                if (!send)
                    continue;
                prontas.push_back(e.Mensagem);
            }
            semRota_.erase(semRota_.begin() + i);
        }
    }
    for (const TProtMsg& m : prontas)
        SendMessage(m);
}

void TClientProtocol::AbortarEnvioArquivo(const QString& pId)
{
    {
        std::lock_guard lock(transfersMutex_);
        auto it = transferencias_.find(pId);
        if (it == transferencias_.end())
            return;
        it->second.Cancelar = true;
    }
    transfersChanged_.notify_all();
}

void TClientProtocol::RemoverTransferencia(const QString& id)
{
    std::lock_guard lock(transfersMutex_);
    transferencias_.erase(id);
}

void TClientProtocol::Abortar(TProtMsg& msg, const QString& texto)
{
    if (const auto h = Handler(aoAbortar_)) {
        RemoverTransferencia(msg.ID);
        if (!texto.isNull())
            msg.Mensagem = texto;
        h(msg);
    }
}

void TClientProtocol::SendMessageProc(TProtMsg pMensagem, bool pResolvido, const QString& pDestino)
{
    QString trace = QStringLiteral("inicio");
    try {
        if (!Mqtt())
            return;
        if (pMensagem.IDOrigem.isEmpty())
            pMensagem.IDOrigem = NomeInstancia();
        if (!pResolvido) {
            trace = QStringLiteral("rota");
            if (pMensagem.IDDestino != QLatin1String("ROUTER") && !ExisteRota(pMensagem.IDDestino)) {
                PesquisaRota(pMensagem.IDDestino);
                AdicionarMsgSemRota(pMensagem);
                return;
            }
            if (pMensagem.IDDestino == QLatin1String("ROUTER")) {
                SendMessageProc(pMensagem, true, QStringLiteral("ROUTER"));
                return;
            }
            const QString dado = pMensagem.IDDestino;
            const std::vector<TProClienteDescricao> rotas = Rotas();
            for (auto it = rotas.rbegin(); it != rotas.rend(); ++it) {
                if (!Matches(*it, dado))
                    continue;
                if (Connected()) {
                    pMensagem.IDDestino = it->ID;
                    const QString destino =
                        (!it->RouterID.isEmpty() && it->RouterID != QLatin1String("LOCAL")) ? it->RouterID : it->ID;
                    SendMessageProc(pMensagem, true, destino);
                }
                if (tipoComunicacao_ != ctParaTodos)
                    break;
                pMensagem.IDDestino = dado;
            }
            return;
        }
        trace = QStringLiteral("envio");
        const bool file = !pMensagem.Controle.isEmpty() && pMensagem.Controle.at(0) == u'B';
        if (file)
            SendFile(pMensagem, pDestino);
        else
            SendText(pMensagem, pDestino);
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("[SendMessageProc] [trace: ") + trace + QStringLiteral("] Erro: ") + QString::fromUtf8(e.what()));
    }
}

void TClientProtocol::SendText(TProtMsg& msg, const QString& destino)
{
    const QByteArray bytes = AnsiFromString(msg.Mensagem);
    int chunkNo = 0;
    if (bytes.isEmpty()) {
        PublishChunk(msg, destino, false, true, chunkNo, 0, QByteArray());
        return;
    }
    const qint64 size = timings_.ChunkSize;
    const qint64 last = bytes.size() - 1;
    qint64 start = 0;
    // Byte j closes a chunk when j is a positive multiple of the chunk size or the last
    // index: the first chunk carries one byte more than the later ones.
    for (qint64 j = std::min<qint64>(size, last); ; j = std::min<qint64>(j + size, last)) {
        const bool isLast = j == last;
        if (!PublishChunk(msg, destino, false, isLast, chunkNo, j, bytes.mid(start, j - start + 1)))
            return;
        if (isLast)
            return;
        start = j + 1;
    }
}

void TClientProtocol::SendFile(TProtMsg& msg, const QString& destino)
{
    const QString fileName = msg.Mensagem;
    const QString destinoRota = msg.IDDestino;
    auto routeGone = [&] {
        if (ExisteRota(destinoRota))
            return false;
        if (const auto h = Handler(aoAbortar_))
            h(msg);
        return true;
    };
    QFile f(fileName);
    try {
        if (!f.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(fileName, f.errorString()));
        const QFileInfo info(fileName);
        const qint64 fileSize = info.exists() ? info.size() : -1;
        QByteArray gathered;
        qint64 read = 0;
        int chunkNo = 0;
        bool first = true;
        char block[1000];
        while (!stopping_) {
            const qint64 n = f.read(block, sizeof block);
            if (n < 0)
                throw EInOutError(QStringLiteral("Erro de leitura no arquivo \"%1\": %2").arg(fileName, f.errorString()));
            if (n == 0 && read < fileSize) {
                // The file shrank while it was being sent.
                Log(ltError, QStringLiteral("[SendMessageProc-xArquivo] Erro: O arquivo \"%1\" diminuiu durante o envio.").arg(fileName));
                Abortar(msg, QStringLiteral("O arquivo diminuiu durante o envio."));
                break;
            }
            gathered.append(block, static_cast<qsizetype>(n));
            read += n;
            const bool last = read >= fileSize;
            if (first) {
                first = false;
                if (routeGone())
                    break;
            }
            if ((read > 0 && read % timings_.ChunkSize == 0) || last) {
                if (!PublishChunk(msg, destino, true, last, chunkNo, last ? std::max<qint64>(fileSize, 0) : read, gathered))
                    break;
                gathered.clear();
                if (last || msg.Mensagem.isNull())
                    break;
                if (routeGone())
                    break;
            }
        }
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("[SendMessageProc-xArquivo] Erro: ") + QString::fromUtf8(e.what()));
    }
    f.close();
    RemoverTransferencia(msg.ID);
}

// Publishes one chunk. Returns false when the transfer must stop. A file transfer that
// was cancelled or timed out leaves msg.Mensagem null.
bool TClientProtocol::PublishChunk(TProtMsg& msg, const QString& destino, bool file, bool last, int& chunkNo,
                                   qint64 count, const QByteArray& bytes)
{
    ++chunkNo;
    msg.Mensagem = AnsiToString(bytes);
    quint64 acksBefore = 0;
    if (file) {
        std::lock_guard lock(transfersMutex_);
        auto it = transferencias_.find(msg.ID);
        if (it == transferencias_.end())
            it = transferencias_.emplace(msg.ID, RArquivoEmTransf{Now(), 0, false, 0}).first;
        acksBefore = it->second.Confirmacoes;
    }
    const QChar mode = file ? u'B' : u'S';
    msg.Controle = last ? QString(mode) + QStringLiteral("FIM:") + QString::number(count)
                        : QString(mode) + QString::number(chunkNo) + u':' + QString::number(count);
    if (file) {
        while (!stopping_ && MQTTClientSessionHasOutgoingPackets())
            QThread::msleep(50);
    }
    if (!SendMessageLocal(msg, destino))
        return false;

    if (file && !last) {
        std::unique_lock lock(transfersMutex_);
        auto it = transferencias_.find(msg.ID);
        if (it == transferencias_.end())
            return false;
        it->second.UltimoEnvio = Now();
        const auto started = std::chrono::steady_clock::now();
        const auto timeout = std::chrono::duration<double>(timings_.TransferTimeoutSecs);
        for (;;) {
            it = transferencias_.find(msg.ID);
            if (it == transferencias_.end())
                return false;
            if (it->second.Cancelar || stopping_) {
                lock.unlock();
                Abortar(msg, QStringLiteral("Cancelado o envio do arquivo."));
                msg.Mensagem = QString();
                return false;
            }
            if (it->second.Confirmacoes > acksBefore)
                break;
            if (std::chrono::steady_clock::now() - started > timeout) {
                lock.unlock();
                Abortar(msg, QStringLiteral("Timeout na checagem do envio por pacotes."));
                msg.Mensagem = QString();
                return false;
            }
            transfersChanged_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    msg.Mensagem = QStringLiteral(""); // emptied, not null
    if (file && last) {
        RemoverTransferencia(msg.ID);
        if (const auto h = Handler(aoConcluir_))
            h(msg);
    }
    return true;
}

bool TClientProtocol::SendMessageLocal(const TProtMsg& msg, const QString& destino)
{
    QString trace = QStringLiteral("inicio");
    const QString sid = SessionID();
    try {
        const auto mqtt = Mqtt();
        if (!mqtt || !mqtt->IsConnected())
            return true;
        trace = QStringLiteral("publish");
        mqtt->Publish(QStringLiteral("/MSG/") + sid + u'/' + destino, msg.ToText().toUtf8());
        trace = QStringLiteral("OnSendMsg");
        if (const auto h = Handler(onSendMsg_))
            h(msg);
        ultimoPublish_ = Now();
        return true;
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("[SendMessageLocal] [trace: ") + trace + QStringLiteral("] Parametros: (SessionID: ") + sid
                         + QStringLiteral(") (pDestino: ") + destino + QStringLiteral(") Erro: ") + QString::fromUtf8(e.what())
                         + QStringLiteral("\r\nmsg: ") + msg.ToText());
        return false;
    }
}
