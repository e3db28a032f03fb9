// The code field: a typed code of another table's record, checked on exit and picked through a search.
#pragma once
#include "Framework/controls/classic/EditFrame.h"
#include "platform/rtl/Component.h"
#include "platform/ui/binding/DBEdit.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class TDataSet;
class TDataSource;
class TPesquisa;
class TQORConnection;
class TTB;

// A data-aware edit with a search button. It keeps its own table of the searched table
// (XTb) and a company table; on exit it checks the typed code against the table, copies
// the return column into the bound field and shows up to two return values in other
// controls (edits or labels).
class TTBCustom : public TDBEdit, public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString _UserCaption1 READ prop_UserCaption1 WRITE SetProp_UserCaption1)
    Q_PROPERTY(QString _UserCaption2 READ prop_UserCaption2 WRITE SetProp_UserCaption2)
    Q_PROPERTY(QString _NomePesquisa READ prop_NomePesquisa WRITE SetProp_NomePesquisa)
    Q_PROPERTY(QString _NomeTabela READ prop_NomeTabela WRITE SetProp_NomeTabela)
    Q_PROPERTY(int _CodigoEmpresa READ prop_CodigoEmpresa WRITE SetNomeEmpresa)
    Q_PROPERTY(QString _Retorno READ prop_Retorno WRITE SetProp_Retorno)
    Q_PROPERTY(QString _Retorno2 READ prop_Retorno2 WRITE SetProp_Retorno2)
    Q_PROPERTY(QString _CampoRetorno READ prop_CampoRetorno WRITE SetProp_CampoRetorno)
    Q_PROPERTY(QString _CampoRetorno2 READ prop_CampoRetorno2 WRITE SetProp_CampoRetorno2)
    Q_PROPERTY(QString _IndiceTabelaPesquisa READ prop_IndiceTabelaPesquisa WRITE SetProp_IndiceTabelaPesquisa)
    Q_PROPERTY(bool _Grid READ prop_Grid WRITE SetProp_Grid)
    Q_PROPERTY(bool _Obrigatorio READ prop_Obrigatorio WRITE SetProp_Obrigatorio)
    Q_PROPERTY(bool _TrazerPesquisaFiltrada READ prop_TrazerPesquisaFiltrada WRITE SetProp_TrazerPesquisaFiltrada)
    Q_PROPERTY(QObject* _ObjetoRetorno READ prop_ObjetoRetorno WRITE SetProp_ObjetoRetorno)
    Q_PROPERTY(QObject* _ObjetoRetorno2 READ prop_ObjetoRetorno2 WRITE SetProp_ObjetoRetorno2)
    Q_PROPERTY(QString _Mensagem READ prop_Mensagem WRITE SetProp_Mensagem)
    Q_PROPERTY(QString _CamposAdicionaisXTbPesquisa READ prop_CamposAdicionaisXTbPesquisa WRITE SetProp_CamposAdicionaisXTbPesquisa)
    Q_PROPERTY(QString _Text READ prop_Text)

public:
    using TInitDialog = std::function<void(TTBCustom* Sender)>;
    using TCloseUp = std::function<void(TTBCustom* Sender, bool Accept)>;
    using TUserButtom = std::function<void(TComponent* Sender, TDataSet* LookupTable)>;

    explicit TTBCustom(QWidget* parent = nullptr, TComponent* owner = nullptr);
    ~TTBCustom() override;

    // Replaced by the library's shared connection at run time when one is set.
    TQORConnection* Connection() const { return connection_; }
    void SetConnection(TQORConnection* connection);

    TInitDialog OnInitDialog;
    TUserButtom UserButtom1, UserButtom2;
    TCloseUp CloseUp;

    const QString& prop_UserCaption1() const { return userCaption1_; }
    void SetProp_UserCaption1(const QString& v) { userCaption1_ = v.toUpper(); }
    const QString& prop_UserCaption2() const { return userCaption2_; }
    void SetProp_UserCaption2(const QString& v) { userCaption2_ = v.toUpper(); }
    const QString& prop_NomePesquisa() const { return nomePesquisa_; }
    void SetProp_NomePesquisa(const QString& v) { nomePesquisa_ = v; }
    const QString& prop_NomeTabela() const { return nomeTabela_; }
    void SetProp_NomeTabela(const QString& v);
    int prop_CodigoEmpresa() const { return codigoEmpresa_; }
    void SetNomeEmpresa(int codigo);
    const QString& prop_Retorno() const { return retorno_; }
    void SetProp_Retorno(const QString&) {} // read by scripts; the search sets it
    const QString& prop_Retorno2() const { return retorno2_; }
    void SetProp_Retorno2(const QString& v) { retorno2_ = v; }
    const QString& prop_CampoRetorno() const { return campoRetorno_; }
    void SetProp_CampoRetorno(const QString& v);
    const QString& prop_CampoRetorno2() const { return campoRetorno2_; }
    void SetProp_CampoRetorno2(const QString& v);
    const QString& prop_IndiceTabelaPesquisa() const { return indice_; }
    void SetProp_IndiceTabelaPesquisa(const QString& v);
    bool prop_Grid() const { return grid_; }
    void SetProp_Grid(bool v) { grid_ = v; }
    bool prop_Obrigatorio() const { return obrigatorio_; }
    void SetProp_Obrigatorio(bool v) { obrigatorio_ = v; }
    TTB* prop_TBEmpresa() const { return tbEmpresaPro_; }
    void SetProp_TBEmpresa(TTB* tb);
    TPesquisa* prop_Pesquisa() const { return pesquisa_; }
    void SetProp_Pesquisa(TPesquisa* pesquisa);
    bool prop_TrazerPesquisaFiltrada() const { return trazerFiltrada_; }
    void SetProp_TrazerPesquisaFiltrada(bool v) { trazerFiltrada_ = v; }
    QObject* prop_ObjetoRetorno() const { return objeto_; }
    void SetProp_ObjetoRetorno(QObject* o) { AnexaObjeto(objeto_, o); }
    QObject* prop_ObjetoRetorno2() const { return objeto2_; }
    void SetProp_ObjetoRetorno2(QObject* o) { AnexaObjeto(objeto2_, o); }
    const QString& prop_Mensagem() const { return mensagem_; }
    void SetProp_Mensagem(const QString& v);
    const QString& prop_CamposAdicionaisXTbPesquisa() const { return camposAdicionais_; }
    void SetProp_CamposAdicionaisXTbPesquisa(const QString& v) { camposAdicionais_ = v; }
    QString prop_Text() const { return text(); }

    TTB* XTb() const { return xtb_.get(); }
    TTB* XTbEmpresa() const { return xtbEmpresa_.get(); }
    bool PesquisaOK() const { return pesquisaOK_; }

    // The edit frame and the classic look.
    TEditFrame& Frame() { return frame_; }
    const TEditFrame& Frame() const { return frame_; }
    bool ParentCtl3D() const { return parentCtl3D_; }
    bool ParentFont() const { return parentFont_; }
    bool BorderSingle() const { return borderSingle_; }
    // 3-D look, frame off, focus borders on all four sides in box style, single border.
    void Loaded();
    // Single border, parent 3-D look and font, 3-D look, only the bottom border while not
    // focused (box style), frame off.
    void Ajusta();
    void CriaTabela();
    // The search (button, Alt+Down, F4).
    void DropDown();
    void DoEnter() override;
    // The check of the typed code; false when it failed (the exit event is not raised).
    bool DoExit() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TQORConnection* Conexao() const;
    bool ModoProduto() const;
    bool Editando() const;
    QString Coluna(const QString& nome) const;
    void EscreveRetorno(const QString& valor);
    void AtualizaObjetos();
    void AnexaObjeto(QPointer<QObject>& destino, QObject* o);

    TEditFrame frame_;
    bool parentCtl3D_ = true;
    bool parentFont_ = true;
    bool borderSingle_ = true;
    TQORConnection* connection_ = nullptr;
    QString userCaption1_, userCaption2_, nomePesquisa_, nomeTabela_;
    int codigoEmpresa_ = 0;
    QString retorno_, retorno2_, campoRetorno_, campoRetorno2_;
    QString indice_;
    bool grid_ = false, obrigatorio_ = false, trazerFiltrada_ = false, pesquisaOK_ = false;
    TTB* tbEmpresaPro_ = nullptr;
    TPesquisa* pesquisa_ = nullptr;
    QPointer<QObject> objeto_, objeto2_;
    QString mensagem_;
    QString camposAdicionais_;
    std::unique_ptr<TTB> xtb_;
    std::unique_ptr<TTB> xtbEmpresa_;
    std::unique_ptr<TDataSource> dsEmpresa_;
};

inline const char* const MensagemCodigoNaoEncontrado = "Código não encontrado!";
