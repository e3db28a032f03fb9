// TClientProtocol: the receive handler, the router vocabulary and delivery.
#include "messaging/ClientProtocol.h"
#include "messaging/uTimerThread.h"
#include "platform/dataset/DataSet.h"
#include "platform/os/MachineIdentity.h"
#include "platform/rtl/AnsiCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <thread>

namespace {

constexpr double kSecond = 1.0 / SecsPerDay;
const QString kSysRouter = QStringLiteral("sys.router");

QString PresenceJson()
{
    // Insertion order matters to readers of the answer, so the text is built by hand.
    QStringList pairs;
    auto add = [&](const QString& key, const QString& value) {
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
        add(QStringLiteral("Erro"), QString::fromUtf8(e.what()));
    }
    return u'{' + pairs.join(u',') + u'}';
}

} // namespace

void TClientProtocol::PublishReceived(const QByteArray& payload)
{
    lastMsg_.Create();
    lastMsg_.FromText(QString::fromUtf8(payload));
    TProtMsg& msg = lastMsg_;

    if (msg.Tipo != kSysRouter)
        pingRequest_ = pingResponse_ = Now();

    if (msg.Tipo.compare(QLatin1String("islive"), Qt::CaseInsensitive) == 0
        && msg.Acao.compare(QLatin1String("get"), Qt::CaseInsensitive) == 0) {
        try {
            ResponderIsLive(msg);
            return;
        } catch (const std::exception& e) {
            Log(ltError, QStringLiteral("[TClientProtocol.ClientePublishReceived.islive.get] ") + QString::fromUtf8(e.what()));
        }
    }
    if (msg.Tipo != kSysRouter)
        TratarOutroTipo(msg);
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
    msg.IDDestino = msg.IDOrigem;
    msg.IDOrigem = SessionID();
    msg.Acao += QStringLiteral(".result");
    msg.Parametro2 = PresenceJson();
    msg.Mensagem = resposta;
    SendMessage(msg);
}

void TClientProtocol::TratarOutroTipo(TProtMsg& msg)
{
    if (conhecerRota_ && IndiceRota(msg.IDOrigem) < 0 && !msg.IDOrigem.isEmpty())
        PesquisaRota(msg.IDOrigem);

    if (msg.Tipo == QLatin1String("arquivo") && msg.Acao == QLatin1String("b.event")) {
        bool acked = false;
        {
            std::lock_guard lock(transfersMutex_);
            auto it = transferencias_.find(msg.Parametro1);
            if (it != transferencias_.end()) {
                it->second.UltimaConfimacao = Now();
                ++it->second.Confirmacoes;
                acked = true;
            }
        }
        if (acked)
            transfersChanged_.notify_all();
    }

    // Unfinished texts whose sender went quiet are given up.
    const TDateTime now = Now();
    for (int i = static_cast<int>(montagens_.size()) - 1; i >= 0; --i)
        if (now - montagensData_[static_cast<size_t>(i)] > timings_.AssemblyTimeoutSecs * kSecond) {
            montagens_.erase(montagens_.begin() + i);
            montagensData_.erase(montagensData_.begin() + i);
        }

    int idx = -1;
    for (int i = static_cast<int>(montagens_.size()) - 1; i >= 0; --i)
        if (montagens_[static_cast<size_t>(i)].ID == msg.ID) {
            idx = i;
            break;
        }
    // A whole message in one chunk; one without any control text is taken as whole too.
    if (idx < 0 && (msg.Controle.contains(QLatin1String("SFIM")) || msg.Controle.isEmpty())) {
        ExternarMensagem(msg);
        return;
    }
    if (idx < 0) {
        montagens_.push_back(TProClienteArquivo{msg.ID, QByteArray()});
        montagensData_.push_back(now);
        idx = static_cast<int>(montagens_.size()) - 1;
    }
    montagensData_[static_cast<size_t>(idx)] = now;
    const bool file = msg.Controle.startsWith(u'B');
    if (file) {
        TProtMsg ack = TProtMsg::New();
        ack.IDDestino = msg.IDOrigem;
        ack.IDOrigem = SessionID();
        ack.Tipo = QStringLiteral("arquivo");
        ack.Acao = QStringLiteral("b.event");
        ack.Parametro1 = msg.ID;
        ack.Mensagem = GetInformacoesCliente().ToText();
        SendMessage(ack);
    } else {
        montagens_[static_cast<size_t>(idx)].Bytes += AnsiFromString(msg.Mensagem);
    }
    if (msg.Controle.contains(QLatin1String("FIM"))) {
        if (!file)
            msg.Mensagem = AnsiToString(montagens_[static_cast<size_t>(idx)].Bytes);
        montagens_.erase(montagens_.begin() + idx);
        montagensData_.erase(montagensData_.begin() + idx);
        ExternarMensagem(msg);
        lastMsg_.Mensagem.clear();
    } else if (file) {
        ExternarMensagem(msg);
    }
}

void TClientProtocol::TratarRouter(TProtMsg& msg)
{
    if (msg.Acao == QLatin1String("credencial")) {
        {
            std::lock_guard lock(routesMutex_);
            rotas_.clear();
        }
        Anunciar();
        return;
    }
    if (msg.Acao == QLatin1String("ping")) {
        TProtMsg r = msg;
        r.IDDestino = msg.IDOrigem;
        r.IDOrigem = SessionID();
        r.Acao = QStringLiteral("ping.result");
        r.Mensagem = GetInformacoesCliente().ToText();
        SendMessage(r);
        return;
    }
    if (msg.Acao == QLatin1String("ping.result")) {
        pingResponse_ = Now();
        Log(ltStatus, QStringLiteral("PING - Response"));
    }
    if (msg.Acao == QLatin1String("pesq.result")) {
        try {
            TMemTable t;
            TZEQFDTransport::ConvertFromString(&t, msg.Mensagem);
            t.First();
            if (tipoComunicacao_ == ctApenasPontoAPonto && t.RecordCount() > 1)
                throw Exception(QStringLiteral("O seu tipo de comunicação permite enviar mensagem apenas para um único "
                                               "destinatário, sua consulta retornou mais que um!"));
            for (; !t.Eof(); t.Next()) {
                if (t.FieldCount() == 0)
                    break;
                const QString text = t.Fields(0)->AsString();
                TProClienteDescricao d;
                d.FromText(text);
                if (d.Disponibilidade > 0)
                    AdicionarRota(text);
            }
        } catch (const std::exception& e) {
            Log(ltError, QStringLiteral("[TClientProtocol.ClientePublishReceived] ") + QString::fromUtf8(e.what()));
        }
    }
    const int idx = IndiceRota(msg.IDOrigem);
    if (msg.Acao == QLatin1String("add") && idx < 0) {
        AdicionarRota(msg.Mensagem);
    } else if (msg.Acao == QLatin1String("del") && idx >= 0) {
        std::lock_guard lock(routesMutex_);
        for (size_t i = 0; i < rotas_.size(); ++i)
            if (rotas_[i].ID == msg.IDOrigem) {
                rotas_.erase(rotas_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    if (msg.Acao == QLatin1String("del") && msg.Parametro1 == QLatin1String("permanente")) {
        TProClienteDescricao d;
        d.FromText(msg.Mensagem);
        if (d.NomeInstancia == NomeInstancia()) {
            Log(ltWarning, QStringLiteral("Você ocasionou a derrubada de uma rota com o mesmo nome instância, verifique se "
                                          "está tudo funcionando normalmente!"));
            if (d.ID == SessionID()) {
                autoReconnect_ = false;
                timerPing_->PauseThread();
                timerConnect_->PauseThread();
                Disconnect();
                Log(ltError, QStringLiteral("Outra aplicação se conectou com o mesmo nome instância e esta possui a "
                                            "configuração para nome de instância único!"));
            }
        }
    }
    RunTask([this] { ReenviarMsgSemRota(); });
    ExternarMensagem(msg);
}

void TClientProtocol::ExternarMensagem(const TProtMsg& msg)
{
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
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), pListener), listeners_.end());
}

bool TClientProtocol::ExisteNomeInstancia(const QString& pNome)
{
    nomeEmTeste_ = pNome;
    nomeEncontrado_ = false;
    auto* temp = new TClientProtocol(this, timings_, settings_);
    struct Free
    {
        TClientProtocol* p;
        ~Free() { delete p; }
    } freeOnExit{temp};
    temp->SetGrupo(Grupo());
    temp->SetSubGrupo(SubGrupo());
    temp->SetNome(Nome() + QStringLiteral("CheckName"));
    temp->SetNomeInstancia(NomeInstancia() + QStringLiteral("CheckName"));
    temp->SetListaConexao(listaConexao_);
    temp->SetBrokerPort(brokerPort_);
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
        if (waited.elapsed() > timings_.InstanceConnectWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    temp->PesquisaRota(nomeEmTeste_);
    nomeEncontrado_ = false;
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
