// TClientProtocol: route table, queue of messages without a route, the send procedure.
#include "messaging/ClientProtocol.h"
#include "messaging/AnsiText.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/FormatSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <chrono>

namespace {

// A text send stops publishing while this many of its bytes wait to be written, so a large
// body never sits whole in the MQTT session's queue.
constexpr qint64 kTextWindowBytes = qint64(8) << 20;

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

// A text of one chunk sent from the MQTT client's own thread cannot wait on anything there
// (no send window, no acknowledgement), and publishing from that thread writes the socket at
// once: it goes out without the round trip through a pool task and back.
bool TClientProtocol::EnviaNaHora(const TProtMsg& m) const
{
    if (m.Controle.startsWith(u'B') || m.Mensagem.size() > timings_.ChunkSize)
        return false;
    const auto mqtt = Mqtt();
    return mqtt && QThread::currentThread() == mqtt->thread();
}

void TClientProtocol::Enviar(TProtMsg m)
{
    if (!EnviaNaHora(m)) {
        RunTask([this, m = std::move(m)] { SendMessageProc(m, false, QString()); });
        return;
    }
    if (stopping_)
        return;
    try {
        SendMessageProc(std::move(m), false, QString());
    } catch (...) {
    }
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
    Enviar(std::move(m));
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
    Enviar(std::move(m));
}

void TClientProtocol::SendMessage(const TProtMsg& pMensagem)
{
    Enviar(pMensagem);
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
    rotas_.Add(d);
}

std::vector<TProClienteDescricao> TClientProtocol::Rotas() const
{
    return rotas_.All();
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

void TClientProtocol::LimparRotasEFila()
{
    rotas_.Clear();
    semRota_.Clear();
}

int TClientProtocol::MensagensSemRota() const
{
    return semRota_.Count();
}

int TClientProtocol::TransferenciasEmCurso() const
{
    return transferencias_.Count();
}

void TClientProtocol::ReenviarMsgSemRota()
{
    const std::vector<TProtMsg> prontas = semRota_.TakeRouted(
        Now(), timings_.QueueTimeoutSecs, [this](const QString& destino) { return ExisteRota(destino); },
        [this](const std::exception& ex) {
            Log(ltError, QStringLiteral("[SendMessageProc] [trace: fila] Erro: ") + QString::fromUtf8(ex.what()));
        });
    for (const TProtMsg& m : prontas)
        SendMessage(m);
}

void TClientProtocol::AbortarEnvioArquivo(const QString& pId)
{
    transferencias_.Cancel(pId);
}

void TClientProtocol::Abortar(TProtMsg& msg, const QString& texto)
{
    if (const auto h = Handler(aoAbortar_)) {
        transferencias_.Remove(msg.ID);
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
                // Queued before the search, and looked at again after it: a route that
                // arrives in between would otherwise find an empty queue and leave the
                // message waiting for the next router message.
                semRota_.Add(pMensagem, Now());
                PesquisaRota(pMensagem.IDDestino);
                if (ExisteRota(pMensagem.IDDestino))
                    ReenviarMsgSemRota();
                return;
            }
            if (pMensagem.IDDestino == QLatin1String("ROUTER")) {
                SendMessageProc(pMensagem, true, QStringLiteral("ROUTER"));
                return;
            }
            const QString dado = pMensagem.IDDestino;
            for (const TProClienteDescricao& rota : rotas_.Matching(dado)) {
                if (Connected()) {
                    pMensagem.IDDestino = rota.ID;
                    const QString destino =
                        (!rota.RouterID.isEmpty() && rota.RouterID != QLatin1String("LOCAL")) ? rota.RouterID : rota.ID;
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
    // Cut straight from the caller's text: no copy of the whole body is made, nor of a
    // chunk the code page leaves as it is.
    const QString body = msg.Mensagem;
    const qsizetype units = body.size();
    QByteArray wire;
    int chunkNo = 0;
    if (units == 0) {
        PublishChunk(msg, destino, false, true, chunkNo, 0, QString(), &wire);
        return;
    }
    const qint64 size = timings_.ChunkSize;
    // Byte j closes a chunk when j is a positive multiple of the chunk size or the last
    // index: the first chunk carries one byte more than the later ones. A chunk the code
    // page keeps as it is holds no surrogates, so its bytes are its characters and one scan
    // of it answers both where it ends and how it goes out; the body's byte count is taken
    // only once a chunk with other characters is met.
    qint64 start = 0;
    qsizetype from = 0;
    qint64 last = -1; // the body's last byte index, once known
    for (qint64 budget = size + 1;; budget = size) {
        const qsizetype plainEnd = std::min<qsizetype>(units, from + budget);
        const QStringView plainPiece = QStringView(body).sliced(from, plainEnd - from);
        QString chunk;
        qsizetype to;
        qint64 j;
        bool isLast;
        if (last < 0 && AnsiPlain(plainPiece)) {
            to = plainEnd;
            j = start + (to - from) - 1;
            isLast = to == units;
            chunk = QString::fromRawData(plainPiece.data(), plainPiece.size());
        } else {
            if (last < 0)
                last = start + AnsiLength(QStringView(body).sliced(from)) - 1;
            j = std::min<qint64>(start + budget - 1, last);
            isLast = j == last;
            to = AnsiAdvance(body, from, j - start + 1);
            const QStringView piece = QStringView(body).sliced(from, to - from);
            chunk = AnsiPlain(piece) ? QString::fromRawData(piece.data(), piece.size()) : AnsiNormalized(piece.toString());
        }
        if (!PublishChunk(msg, destino, false, isLast, chunkNo, j, std::move(chunk), &wire))
            return;
        if (isLast)
            return;
        start = j + 1;
        from = to;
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
                if (!PublishChunk(msg, destino, true, last, chunkNo, last ? std::max<qint64>(fileSize, 0) : read,
                                  AnsiToString(gathered), nullptr))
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
    transferencias_.Remove(msg.ID);
}

// Publishes one chunk. Returns false when the transfer must stop. A file transfer that
// was cancelled or timed out leaves msg.Mensagem null.
bool TClientProtocol::PublishChunk(TProtMsg& msg, const QString& destino, bool file, bool last, int& chunkNo,
                                   qint64 count, QString body, QByteArray* wire)
{
    ++chunkNo;
    msg.Mensagem = std::move(body);
    const quint64 acksBefore = file ? transferencias_.Open(msg.ID, Now()) : 0;
    const QChar mode = file ? u'B' : u'S';
    msg.Controle = last ? QString(mode) + QStringLiteral("FIM:") + QString::number(count)
                        : QString(mode) + QString::number(chunkNo) + u':' + QString::number(count);
    if (file) {
        while (!stopping_ && MQTTClientSessionHasOutgoingPackets())
            QThread::msleep(50);
    } else if (const auto mqtt = Mqtt()) {
        while (!stopping_ && mqtt->IsConnected() && !mqtt->WaitUnsentBelow(kTextWindowBytes, 100)) {
        }
    }
    if (!SendMessageLocal(msg, destino, wire))
        return false;

    if (file && !last) {
        switch (transferencias_.WaitAcknowledgement(msg.ID, acksBefore, timings_.TransferTimeoutSecs, stopping_)) {
        case TTransferTable::TWait::Acknowledged:
            break;
        case TTransferTable::TWait::Gone:
            return false;
        case TTransferTable::TWait::Cancelled:
            Abortar(msg, QStringLiteral("Cancelado o envio do arquivo."));
            msg.Mensagem = QString();
            return false;
        case TTransferTable::TWait::TimedOut:
            Abortar(msg, QStringLiteral("Timeout na checagem do envio por pacotes."));
            msg.Mensagem = QString();
            return false;
        }
    }
    msg.Mensagem = QStringLiteral(""); // emptied, not null
    if (file && last) {
        transferencias_.Remove(msg.ID);
        if (const auto h = Handler(aoConcluir_))
            h(msg);
    }
    return true;
}

bool TClientProtocol::SendMessageLocal(const TProtMsg& msg, const QString& destino, QByteArray* wire)
{
    QString trace = QStringLiteral("inicio");
    const QString sid = SessionID();
    try {
        const auto mqtt = Mqtt();
        if (!mqtt || !mqtt->IsConnected())
            return true;
        trace = QStringLiteral("publish");
        // Refused when the connection dropped since the test above, or for a topic the broker cannot take.
        QByteArray own;
        QByteArray& payload = wire ? *wire : own; // a text send reuses one buffer for its chunks
        msg.ToUtf8(payload);
        if (!mqtt->Publish(QStringLiteral("/MSG/") + sid + u'/' + destino, payload))
            throw Exception(QStringLiteral("Publicação recusada pelo cliente MQTT"));
        trace = QStringLiteral("OnSendMsg");
        if (const auto h = Handler(onSendMsg_)) {
            if (wire) {
                // The handler may keep the message beyond the text its body is a view of.
                TProtMsg own = msg;
                own.Mensagem = QString(msg.Mensagem.constData(), msg.Mensagem.size());
                h(own);
            } else {
                h(msg);
            }
        }
        ultimoPublish_ = Now();
        return true;
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("[SendMessageLocal] [trace: ") + trace + QStringLiteral("] Parametros: (SessionID: ") + sid
                         + QStringLiteral(") (pDestino: ") + destino + QStringLiteral(") Erro: ") + QString::fromUtf8(e.what())
                         + QStringLiteral("\r\nmsg: ") + msg.ToText());
        return false;
    }
}
