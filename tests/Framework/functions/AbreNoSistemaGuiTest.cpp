// Opening a file or an address with the desktop's program: done quietly when one opens it;
// when none does (offscreen there is none) the user is told, in a message naming it. The
// grid's "open the exported file" and its "Treinamento" help item go this way.
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/functions/AbreNoSistema.h"
#include "platform/ui/DialogService.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The grid's own ways of opening, reached from a test.
class TGradeQueAbre : public TQORcxGrid
{
public:
    using TQORcxGrid::AbreArquivoExportado;
    using TQORcxGrid::AbreEndereco;
};

class AbreNoSistema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pasta.isValid());
        QFile f(Arquivo());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a;b\n");
    }

    QString Arquivo() const { return pasta.filePath(QStringLiteral("clientes.csv")); }

    std::vector<QString> Erros() const
    {
        std::vector<QString> r;
        for (const TMessageRequest& m : dialogos->Messages())
            r.push_back(m.title + QStringLiteral(": ") + m.text);
        return r;
    }

    QTemporaryDir pasta;
    std::shared_ptr<TRecordingDialogService> dialogos = std::make_shared<TRecordingDialogService>();
    TScopedDialogService servico{dialogos};
};

TEST_F(AbreNoSistema, WithNoProgramForItTheUserIsToldWhatCouldNotBeOpened)
{
    const QString caminho = QDir::toNativeSeparators(Arquivo());
    const QString endereco = TQORcxGrid::EnderecoTreinamento();
    const QString semArquivo = QString::fromUtf8("Erro: Não foi possível abrir o arquivo %1: nenhum programa deste "
                                                 "computador o abre.")
                                   .arg(caminho);
    const QString semEndereco = QString::fromUtf8("Erro: Não foi possível abrir o endereço %1: nenhum programa deste "
                                                  "computador o abre.")
                                    .arg(endereco);
    struct Caso
    {
        const char* nome;
        std::function<void()> abre;
        QString mensagem;
    };
    TGradeQueAbre grade;
    const Caso casos[] = {
        {"file", [&] { EXPECT_FALSE(AbreArquivoNoSistema(Arquivo())); }, semArquivo},
        {"address", [&] { EXPECT_FALSE(AbreEnderecoNoSistema(endereco)); }, semEndereco},
        {"grid export", [&] { grade.AbreArquivoExportado(Arquivo()); }, semArquivo},
        {"grid help item", [&] { grade.AbreEndereco(endereco); }, semEndereco},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogos->Clear();
        c.abre();
        EXPECT_EQ(Erros(), std::vector<QString>{c.mensagem});
    }
}

// Handler of a scheme of our own: the desktop "has a program" for it.
class TAbridor : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> abertos;
public slots:
    void Abre(const QUrl& url) { abertos << url; }
};

TEST_F(AbreNoSistema, WhatAProgramOpensShowsNothing)
{
    TAbridor abridor;
    QDesktopServices::setUrlHandler(QStringLiteral("zeqteste"), &abridor, "Abre");
    EXPECT_TRUE(AbreEnderecoNoSistema(QStringLiteral("zeqteste://ajuda/grade")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("zeqteste"));
    EXPECT_EQ(abridor.abertos, QList<QUrl>{QUrl(QStringLiteral("zeqteste://ajuda/grade"))});
    EXPECT_TRUE(dialogos->Messages().empty());
}

} // namespace

#include "AbreNoSistemaGuiTest.moc"
