// The HTML e-mail editor (TFMEditorHTML): rich text with a recipients, subject and
// attachments panel in e-mail mode.
#pragma once
#include "platform/net/MailMessage.h"

#include <QDialog>

#include <functional>

class QAction;
class QActionGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPushButton;
class QShowEvent;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QToolButton;
class QWidget;

class TFMEditorHTML : public QDialog
{
    Q_OBJECT
public:
    explicit TFMEditorHTML(QWidget* parent = nullptr);

    // Replaces the content; relative picture names resolve in the private temporary folder.
    void CarregarHTML(const QString& textoHTML);

    bool xOk = false;
    bool XEviarEmail = false;
    QString FontName;
    int FontSize = 12;
    bool IgnoreChanges = false;

    QWidget* pnEmail = nullptr;
    QLineEdit* edtPara = nullptr;
    QLineEdit* edAssunto = nullptr;
    QListWidget* lbxAnexos = nullptr;
    QToolButton* btnAnexDel = nullptr; // adds an attachment (its historical name)
    QToolButton* btnAnexAdd = nullptr; // removes the selected one
    QPushButton* BitBtn1 = nullptr;    // "Enviar"
    QMenuBar* MainMenu1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QComboBox* cmbFont = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QAction* btnBold = nullptr;
    QAction* btnItalic = nullptr;
    QAction* btnUnderline = nullptr;
    QAction* ToolButtonNumbering = nullptr;
    QAction* ToolButtonBullets = nullptr;
    QAction* ToolButtonDecInd = nullptr;
    QAction* ToolButtonIncInd = nullptr;
    QAction* btnLeft = nullptr;
    QAction* btnCenter = nullptr;
    QAction* btnRight = nullptr;
    QAction* btnJustify = nullptr;
    QAction* btnLinhaHorizontal = nullptr;
    QAction* btnInserirImagem = nullptr;
    QAction* ToolButtonBackColor = nullptr;
    QAction* ToolButtonForeColor = nullptr;
    QTextEdit* rchEditor = nullptr;
    QStatusBar* StatusBar = nullptr;
    QDialog* FindDialog1 = nullptr;

    // The open and colour dialogs (tests answer them); an empty path or an invalid colour
    // means cancelled.
    std::function<QString(const QString& caption, const QString& filter)> EscolherArquivo;
    std::function<QColor(const QColor& initial)> EscolherCor;

    // The character (1..8) and paragraph (1..4) conversions of the toolbar.
    void ConverteTexto(int codigo);
    void ConverteParagrafo(int codigo);
    // Inserts a picture file at the caret, carried inside the document.
    bool InserirImagem(const QString& arquivo);
    // The e-mail's background picture (false: not a picture); clearing leaves the colour.
    bool EscolherFundo(const QString& arquivo);
    void LimparFundo();
    // Finds the next occurrence after the caret, from the top once the end is passed.
    bool Procurar(const QString& texto);

    void BitBtn1Click();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void CriaBarras();
    void CriaPainelEmail();
    void CriaMenu();
    void CriaProcura();
    void AplicaLista(QAction* botao, bool numerada);
    void SincronizaTexto();
    void SincronizaParagrafo();

    QActionGroup* alinhamento_ = nullptr;
    QColor corEscolhida_;
    int imagens_ = 0;
};

// The parts of an e-mail built from the editor: its text as plain text and as HTML (the
// subject as the document title), its pictures as inline parts referenced by "cid:", and
// the non-blank attachment entries.
struct TMensagemEditor
{
    QString TextoPlano;
    QString Html;
    net::TMailMessage Mensagem;
};
TMensagemEditor MontaMensagemEditor(TFMEditorHTML& Editor, const QString& Assunto, const QStringList& Anexos);
