// TClientProtocol: the receive handler, the router vocabulary and delivery.
#include "messaging/ClientProtocol.h"
#include "messaging/AnsiText.h"
#include "messaging/uTimerThread.h"
#include "platform/dataset/DataSet.h"
#include "platform/os/MachineIdentity.h"
#include "platform/rtl/AnsiCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QThread>
#include <thread>

namespace {

// Takes in each published message, answers the protocol's own requests and hands the rest to the
// application. PublishReceived splits the header from the body and passes router messages to
// TratarRouter, which maintains the route table, and others to TratarOutroTipo, which joins text
// chunks and acknowledges file chunks. Both end in ExternarMensagem, which calls the handlers and
// then the listeners, though some messages are consumed on the way. The record lastMsg_ is reused
// from one message to the next, so whoever needs a message for longer must copy it.
const QString kSysRouter = QStringLiteral("sys.router");

QString PresenceJson()
{
    // Insertion order matters to readers of the answer, so the text is built by hand.
    QStringList pairs;
    auto add = [&](const QString& key, const QString& value) {
        // A QJsonObject sorts its keys, so each pair is serialised alone, which leaves the
        // escaping to Qt, and then loses its braces: {"Erro":"x"} becomes "Erro":"x".
        const QJsonDocument d(QJsonObject{{key, value}});
        QString kv = QString::fromUtf8(d.toJson(QJsonDocument::Compact));
        pairs << kv.mid(1, kv.size() - 2);
    };
    try {
        add(QStringLiteral("Usuario"), NomeUsuario());
        add(QStringLiteral("Computador"), NomeComputador());
        add(QStringLiteral("IP"), IPLocal());
        add(QStringLiteral("MacAddress"), EnderecoMAC());
    } catch (const std::exception& e) {
        // Pairs gathered before the failure stay in the answer, followed by the error text.
        add(QStringLiteral("Erro"), QString::fromUtf8(e.what()));
    }
    return u'{' + pairs.join(u',') + u'}';
}

// Where the body begins in a message's UTF-8: after the 13th "|" (a byte that is never part
// of a longer sequence), or -1 when there are fewer.
qsizetype BodyStart(const QByteArray& payload)
{
    // Starting at -1 makes the first search begin at byte 0. Later "|" characters belong to the
    // body, and an empty body gives the payload's size, which slices to nothing.
    qsizetype at = -1;
    for (int i = 0; i < 13; ++i) {
        at = payload.indexOf('|', at + 1);
        if (at < 0)
            return -1;
    }
    return at + 1;
}

// The body read as it reads inside the whole message: a BOM at its start is a character.
QString BodyText(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

} // namespace

void TClientProtocol::PublishReceived(const QByteArray& payload)
{
    // The fields first; the body of a text chunk is read only where it goes, so a large
    // text is decoded once, straight onto its assembly.
    const qsizetype bodyAt = BodyStart(payload);
    const QByteArrayView whole(payload);
    // The header part keeps its 13th separator, so the record is parsed with an empty body field.
    lastMsg_.FromText(QString::fromUtf8(bodyAt < 0 ? whole : whole.first(bodyAt))); // resets the record first
    TProtMsg& msg = lastMsg_;
    QByteArrayView body = bodyAt < 0 ? QByteArrayView() : whole.sliced(bodyAt);

    // One clock read serves the whole message.
    const bool router = msg.Tipo == kSysRouter;
    const TDateTime now = router ? 0 : Now();
    // Traffic from others shows the connection works, so it puts off the next ping. Router
    // messages are left out: a returning "ping" must not count as its own answer.
    if (!router)
        pingRequest_ = pingResponse_ = now;

    const bool islive = msg.Tipo.compare(QLatin1String("islive"), Qt::CaseInsensitive) == 0
                        && msg.Acao.compare(QLatin1String("get"), Qt::CaseInsensitive) == 0;
    // These bodies are needed as text at once. Clearing the view afterwards keeps TratarOutroTipo
    // from decoding them a second time or appending them as raw bytes.
    if (!body.isEmpty() && (router || islive || msg.Controle.startsWith(u'B'))) {
        msg.Mensagem = BodyText(body);
        body = {};
    }
    if (islive) {
        try {
            ResponderIsLive(msg);
            return;
        } catch (const std::exception& e) {
            // After a failure the request goes on as an ordinary message; ResponderIsLive worked
            // on a copy, so its fields are unchanged.
            Log(ltError, QStringLiteral("[TClientProtocol.ClientePublishReceived.islive.get] ") + QString::fromUtf8(e.what()));
        }
    }
    if (!router)
        TratarOutroTipo(msg, now, body);
    else
        TratarRouter(msg);
}

void TClientProtocol::ResponderIsLive(TProtMsg msg)
{
    QString resposta;
    bool live = true;
    msg.Parametro1 = QStringLiteral("True");
    if (const auto h = Handler(onIsLive_)) {
        h(resposta, live);
        msg.Parametro1 = live ? QStringLiteral("True") : QStringLiteral("False");
    }
    // The sender must be read before the next line overwrites it. The ID stays that of the
    // request, so the asker can match the answer.
    msg.IDDestino = msg.IDOrigem;
    msg.IDOrigem = SessionID();
    // Appended to the action as it was received: "get" becomes "get.result", "GET" becomes
    // "GET.result".
    msg.Acao += QStringLiteral(".result");
    msg.Parametro2 = PresenceJson();
    msg.Mensagem = resposta;
    SendMessage(msg);
}

void TClientProtocol::TratarOutroTipo(TProtMsg& msg, TDateTime now, QByteArrayView corpo)
{
    const auto lerCorpo = [&] {
        if (!corpo.isEmpty())
            msg.Mensagem = BodyText(corpo);
        corpo = {};
    };
    // The search is merely sent here; the route arrives later as a "pesq.result", and this message
    // is handled without waiting for it.
    if (conhecerRota_ && rotas_.IndexOf(msg.IDOrigem) < 0 && !msg.IDOrigem.isEmpty())
        PesquisaRota(msg.IDOrigem);

    // Wakes the file send blocked in PublishChunk. Parametro1 holds the ID of the file message,
    // while the acknowledgement has an ID of its own.
    if (msg.Tipo == QLatin1String("arquivo") && msg.Acao == QLatin1String("b.event"))
        transferencias_.Acknowledge(msg.Parametro1, now);

    montagens_.Expire(now); // unfinished texts whose sender went quiet are given up
    // PublishChunk writes the mode letter, then a chunk number or FIM, then a count. A plain text
    // of 2500 characters with a chunk size of 1000 arrives as "S1:1000", "S2:2000" and
    // "SFIM:2499".
    const bool file = msg.Controle.startsWith(u'B');
    const bool last = msg.Controle.contains(QLatin1String("FIM"));
    if (!file && montagens_.WasDropped(msg.ID)) {
        // The rest of a text given up for a bound: never delivered cut short.
        if (last)
            montagens_.ForgetDropped(msg.ID);
        return;
    }
    // A whole message in one chunk; one without any control text is taken as whole too.
    if (!montagens_.Contains(msg.ID) && (msg.Controle.contains(QLatin1String("SFIM")) || msg.Controle.isEmpty())) {
        lerCorpo();
        ExternarMensagem(msg);
        return;
    }
    std::vector<TIncomingAssemblies::Dropped> dropped;
    montagens_.Feed(msg.ID, now, dropped);
    if (file) {
        // Sent for each file chunk, because the sender holds back the next one until it arrives or
        // the transfer times out.
        TProtMsg ack = TProtMsg::New();
        ack.IDDestino = msg.IDOrigem;
        ack.IDOrigem = SessionID();
        ack.Tipo = QStringLiteral("arquivo");
        ack.Acao = QStringLiteral("b.event");
        ack.Parametro1 = msg.ID;
        ack.Mensagem = GetInformacoesCliente().ToText();
        SendMessage(ack);
    } else {
        // Bytes not yet decoded go straight onto the assembly; otherwise the text already in the
        // record is normalised and appended.
        if (!corpo.isEmpty())
            montagens_.AppendUtf8(msg.ID, corpo, dropped);
        else
            montagens_.Append(msg.ID, AnsiNormalized(std::move(msg.Mensagem)), dropped);
        msg.Mensagem.clear();
    }
    LogMontagensDescartadas(dropped);
    if (last) {
        // Tested again because appending this last chunk may itself have gone over a limit and
        // dropped the text.
        if (!file && montagens_.WasDropped(msg.ID)) {
            montagens_.ForgetDropped(msg.ID);
            return;
        }
        // Also called for a file, to close its assembly entry; the result is then unused and the
        // message keeps the content of its last chunk.
        QString text = montagens_.Take(msg.ID);
        if (!file)
            msg.Mensagem = std::move(text);
        ExternarMensagem(msg);
        // msg is lastMsg_ itself, so this releases the joined text instead of holding it until the
        // next message.
        lastMsg_.Mensagem.clear();
    } else if (file) {
        // File chunks are handed on one by one, whereas a text is delivered once, when complete.
        ExternarMensagem(msg);
    }
}

void TClientProtocol::LogMontagensDescartadas(const std::vector<TIncomingAssemblies::Dropped>& dropped)
{
    for (const auto& d : dropped)
        Log(ltWarning, QStringLiteral("[TClientProtocol.ClientePublishReceived] Mensagem em partes descartada (ID: %1, "
                                      "%2 bytes): limite de %3 atingido")
                           .arg(d.id)
                           .arg(d.bytes)
                           .arg(d.byCount ? QStringLiteral("%1 mensagens em montagem").arg(settings_.MaxAssemblies)
                                          : QStringLiteral("%1 bytes em montagem").arg(settings_.MaxAssemblyBytes)));
}

void TClientProtocol::TratarRouter(TProtMsg& msg)
{
    if (msg.Acao == QLatin1String("credencial")) {
        // Known routes are dropped and this client announces itself anew. The message ends here
        // and does not reach the handlers.
        rotas_.Clear();
        Anunciar();
        return;
    }
    if (msg.Acao == QLatin1String("ping")) {
        // A copy keeps the ID of the request while the addresses are swapped. The client's own
        // ping from PingStrategy is answered here as well.
        TProtMsg r = msg;
        r.IDDestino = msg.IDOrigem;
        r.IDOrigem = SessionID();
        r.Acao = QStringLiteral("ping.result");
        r.Mensagem = GetInformacoesCliente().ToText();
        SendMessage(r);
        return;
    }
    if (msg.Acao == QLatin1String("ping.result")) {
        // Lets PingStrategy see that its request was answered. There is no return, so the handlers
        // get this message too.
        pingResponse_ = Now();
        Log(ltStatus, QStringLiteral("PING - Response"));
    }
    if (msg.Acao == QLatin1String("pesq.result")) {
        try {
            TMemTable t;
            TZEQFDTransport::ConvertFromString(&t, msg.Mensagem);
            t.First();
            // In point-to-point mode several matches are an error, raised before the loop so that
            // none of them is added.
            if (tipoComunicacao_ == ctApenasPontoAPonto && t.RecordCount() > 1)
                throw Exception(SingleRecipientError());
            for (; !t.Eof(); t.Next()) {
                if (t.FieldCount() == 0)
                    break;
                const QString text = t.Fields(0)->AsString();
                TProClienteDescricao d;
                d.FromText(text);
                // A client with availability 0 is passed over; the constructor's default of 50
                // qualifies.
                if (d.Disponibilidade > 0)
                    AdicionarRota(text);
            }
        } catch (const std::exception& e) {
            Log(ltError, QStringLiteral("[TClientProtocol.ClientePublishReceived] ") + QString::fromUtf8(e.what()));
        }
    }
    // Looked up by sender, and after the search results were added. An "add" from a sender already
    // known leaves its route as it is.
    const int idx = rotas_.IndexOf(msg.IDOrigem);
    if (msg.Acao == QLatin1String("add") && idx < 0)
        AdicionarRota(msg.Mensagem);
    else if (msg.Acao == QLatin1String("del") && idx >= 0)
        rotas_.Remove(msg.IDOrigem);
    if (msg.Acao == QLatin1String("del") && msg.Parametro1 == QLatin1String("permanente")) {
        TProClienteDescricao d;
        d.FromText(msg.Mensagem);
        if (d.NomeInstancia == NomeInstancia()) {
            Log(ltWarning, QStringLiteral("Você ocasionou a derrubada de uma rota com o mesmo nome instância, verifique se "
                                          "está tudo funcionando normalmente!"));
            if (d.ID == SessionID()) {
                // Cleared before Disconnect, because the status that follows would otherwise start
                // the connect timer and bring this client back.
                autoReconnect_ = false;
                timerPing_->PauseThread();
                timerConnect_->PauseThread();
                Disconnect();
                Log(ltError, QStringLiteral("Outra aplicação se conectou com o mesmo nome instância e esta possui a "
                                            "configuração para nome de instância único!"));
            }
        }
    }
    if (semRota_.Count() > 0) // a send queued after this look retries by itself
        RunTask([this] { ReenviarMsgSemRota(); });
    ExternarMensagem(msg);
}

void TClientProtocol::ExternarMensagem(const TProtMsg& msg)
{
    // Names the step under way, so the log shows whose handler threw.
    QString trace = QStringLiteral("OnReciveMsg");
    try {
        if (const auto h = Handler(onReciveMsg_))
            h(msg);
        trace = QStringLiteral("OnReciveMsg2");
        if (const auto h = Handler(onReciveMsg2_))
            h(this, msg);
        trace = QStringLiteral("listeners");
        std::vector<TListenerRef> listeners;
        {
            std::lock_guard lock(listenersMutex_);
            // Copied so that the lock is not held while threads are started, and a listener may
            // register or unregister during delivery.
            listeners = listeners_;
        }
        for (const TListenerRef& l : listeners)
            std::thread([l, copy = msg] {
                try {
                    l->NovaMensagem(nullptr, copy);
                } catch (...) {
                }
            }).detach();
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("[TClientProtocol.ExternarMensagem] [trace: ") + trace + QStringLiteral("] ")
                         + QString::fromUtf8(e.what()));
    }
}

void TClientProtocol::RegisterListener(const TListenerRef& pListener)
{
    // A null reference is ignored, and so is one already in the list, so a listener gets a message
    // once however often it was registered.
    if (!pListener)
        return;
    std::lock_guard lock(listenersMutex_);
    for (const auto& l : listeners_)
        if (l == pListener)
            return;
    listeners_.push_back(pListener);
}

void TClientProtocol::UnregisterListener(const TListenerRef& pListener)
{
    std::lock_guard lock(listenersMutex_);
    // Deliveries already started hold their own reference, so NovaMensagem may still be called
    // shortly after this returns.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), pListener), listeners_.end());
}

bool TClientProtocol::ExisteNomeInstancia(const QString& pNome)
{
    nomeEmTeste_ = pNome;
    nomeEncontrado_ = false;
    // The question is put by a second, temporary client with "CheckName" added to its names, so
    // that it is not taken for the instance being looked for.
    auto* temp = new TClientProtocol(this, timings_, settings_);
    // Deletes the temporary client on every way out, including an exception from Connect.
    struct Free
    {
        TClientProtocol* p;
        ~Free() { delete p; }
    } freeOnExit{temp};
    temp->SetGrupo(Grupo());
    temp->SetSubGrupo(SubGrupo());
    temp->SetNome(Nome() + QStringLiteral("CheckName"));
    temp->SetNomeInstancia(NomeInstancia() + QStringLiteral("CheckName"));
    temp->SetConexoes(listaConexao_);
    temp->SetBrokerPort(brokerPort_);
    // One attempt is enough: a refused connection is not retried and simply runs into the wait
    // limit below.
    temp->SetAutoReconnect(false);
    temp->SetOnReciveMsg([this](const TProtMsg& m) {
        if (m.Acao != QLatin1String("add"))
            return;
        TProClienteDescricao d;
        d.FromText(m.Mensagem);
        if (d.NomeInstancia == nomeEmTeste_)
            nomeEncontrado_ = true;
    });
    // Connected is not enough: the search may go out only once the answer's topic is subscribed.
    bool registered = false;
    temp->SetOnStatusChanged([&registered](TMQTTConnectionStatus s) {
        if (s == TMQTTConnectionStatus::csConnected)
            registered = true;
    });
    temp->Connect();
    QElapsedTimer waited;
    waited.start();
    while (!registered) {
        // False also means that no connection was made in time; the caller cannot tell this from a
        // name that is free.
        if (waited.elapsed() > timings_.InstanceConnectWaitMs)
            return false;
        // This thread waits for callbacks from a client created on it, so its events have to be
        // processed here or registered would never change.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    temp->PesquisaRota(nomeEmTeste_);
    nomeEncontrado_ = false;
    // Each try sleeps 10 ms, so 100 tries wait for about a second before the name counts as
    // unused.
    for (int i = 0; i < timings_.InstanceCheckTries; ++i) {
        QCoreApplication::processEvents();
        if (nomeEncontrado_)
            return true;
        // The router's answer to the search counts as much as an announcement.
        for (const auto& r : temp->Rotas())
            if (r.NomeInstancia == nomeEmTeste_)
                return true;
        QThread::msleep(10);
    }
    return false;
}
