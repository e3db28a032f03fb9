// The dictionary-driven field control: a caption and the editor the field's entry asks for.
#pragma once
#include "Framework/controls/skins/LookAndFeel.h"
#include "Framework/functions/TabelasSistema.h"
#include "platform/rtl/Component.h"
#include "platform/ui/binding/FieldDataLink.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDataSet;
class TDataSource;
class TDBControl;
class TDBLookupComboBox;
class TFMZEQWordEditor;
class TQORConnection;
class TZEQQuery;

enum TTipoReadOnly { troDefinidoFrameWork, troForcarReadOnlyTrue, troForcarReadOnlyFalse };
enum TTipoDisplay { tpdCompleto, tpdAbreviado };


// Messages the control posts to itself, as offsets from QEvent::User.
inline constexpr int WM_QORCONTROLE_SEM_BORDA = 5;
inline constexpr int WM_QORCONTROLE_LIMPA_LISTA = 6;
inline constexpr int WM_QORCONTROLE_CRIA = 7;
inline constexpr int WM_QORCONTROLE_PESQUISA = 8;

// One field of a dataset (a TTB or a TZEQQuery) shown as the dictionary describes it:
// the caption label on top and the editor of the entry's control kind below it.
// Inside a lazy page control the editor is built when the page is first shown.
// Like the family's group boxes it has a look-and-feel of its own and one for its style.
class TQORControle : public QFrame, public TComponent, public ILookAndFeelContainer, public ISkinnableEdit
{
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QWidget* _Controle READ prop_Controle)
    Q_PROPERTY(QLabel* _CapionLabel READ prop_CapionLabel)
    Q_PROPERTY(bool _NomeDoComponenteAutomatico READ prop_NomeDoComponenteAutomatico WRITE SetProp_NomeDoComponenteAutomatico)
    Q_PROPERTY(int _TipoReadOnly READ prop_TipoReadOnly WRITE SetProp_TipoReadOnly)
    Q_PROPERTY(int _TipoDoDisplay READ prop_TipoDoDisplay WRITE SetProp_TipoDoDisplay)

public:
    using TAntesInicarPesquisa = std::function<void(QObject* Sender, const QString& pNomeCampo, QString& pFiltroAdicional)>;
    using TDepoisCriarControles = std::function<void(QObject* Sender)>;
    using TDepoisPesquisa = std::function<void(QObject* Sender, const QString& pNomeCampo, const QString& pValorRetorno)>;
    using TBotoesAdicionaisClick = std::function<void(QObject* Sender, int ATag)>;

    explicit TQORControle(QWidget* parent = nullptr, TComponent* owner = nullptr);
    ~TQORControle() override;

    QString DataField() const;
    void SetDataField(const QString& name);
    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);

    QWidget* prop_Controle() const { return campo_; }
    QLabel* prop_CapionLabel() const { return label_; }
    bool prop_NomeDoComponenteAutomatico() const { return nomeAutomatico_; }
    void SetProp_NomeDoComponenteAutomatico(bool v) { nomeAutomatico_ = v; }
    int prop_TipoReadOnly() const { return tipoReadOnly_; }
    void SetProp_TipoReadOnly(int v);
    // Whether the field is read-only here now, by the policy and the dictionary (also
    // before the editor is built): the grids of the screen hold it read-only too.
    bool SomenteLeitura() const;
    int prop_TipoDoDisplay() const { return tipoDisplay_; }
    void SetProp_TipoDoDisplay(int v);

    TAntesInicarPesquisa OnAntesInicarPesquisa;
    TDepoisCriarControles OnDepoisCriarControles;
    TDepoisPesquisa OnDepoisPesquisa;
    TBotoesAdicionaisClick OnBotoesAdicionaisClick;
    // Shows the rich-text editor of an "RTF" field modally; tests drive it instead.
    std::function<void(TFMZEQWordEditor& editor)> MostraEditorRTF;

    Q_INVOKABLE void ForcarCriarComponentes();
    Q_INVOKABLE void ForcarPesquisa();
    void SetLabelCaption(const QString& pCaption) { SetLabelCaptionAndHint(pCaption, QString()); }
    void SetLabelCaptionAndHint(const QString& pCaption, const QString& pHint);
    // After the screen set the properties: builds, then takes the skin.
    void Loaded();

    // The field's dictionary entry, null while it is not known.
    const TSatrib* Atributo() const;
    int XPosTabela() const { return posTabela_; }
    int XPosCampo() const { return posCampo_; }
    bool XJaFoiCriadoComponentes() const { return criado_; }
    TZEQQuery* QueryLookup() const { return queryLookup_.get(); }
    const QString& xLog() const { return log_; }

    TLookAndFeel& LookAndFeel() override { return lookAndFeel_; }
    TLookAndFeel& StyleLookAndFeel() override { return styleLookAndFeel_; }
    bool StyleFocusedThickBorder() const override { return thickBorder_; }
    void SetStyleFocusedThickBorder(bool value) override { thickBorder_ = value; }
    void LookAndFeelChanged() override;

    // The lookup combo's list opening and text check (also run by the editor itself).
    void LookupPropertiesInitPopup();
    void LookupPropertiesValidate(QString& DisplayValue);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void CriaJanela();
    void AtivoMudou();
    void AplicaDataField(const QString& name);
    // The dotted blue frame of a control without a field.
    void MostraBorda();
    void Reinicia();
    void LiberaControles();
    bool LocalizaCampo(TDataSet* ds);
    void CriaComponentesControle(bool forcar);
    QWidget* CriaEditor(const TSatrib& a, const QString& tipo);
    void ConfiguraLookup(TDBLookupComboBox* combo, const TSatrib& a);
    void ConfiguraEditor(QWidget* editor, TDBControl* db, const QString& tipo, const TSatrib& a);
    void AplicaReadOnly();
    void MostraReadOnly();
    void Pesquisa();
    void PesquisaAdicional();
    void Registra(const char* passo, qint64 inicioMs);
    QString Caption(const TSatrib& a) const;
    TQORConnection* Conexao(TDataSet* ds) const;

    TFieldDataLink link_;
    TDataSource* interno_ = nullptr; // owned as a component
    QPointer<QLabel> label_;
    QPointer<QWidget> campo_;
    QPointer<QWidget> linha_; // the editor with its buttons, when it has any
    TDBControl* campoDB_ = nullptr;
    Qt::FocusPolicy politicaFoco_ = Qt::StrongFocus; // the editor's own
    bool pareceReadOnly_ = false;
    std::unique_ptr<TZEQQuery> queryLookup_;
    bool janelaCriada_ = false;
    bool marcador_ = false;
    bool criado_ = false;
    bool nomeAutomatico_ = true;
    int tipoReadOnly_ = troDefinidoFrameWork;
    int tipoDisplay_ = tpdCompleto;
    int posTabela_ = -1;
    int posCampo_ = -1;
    bool avisado_ = false;
    QStringList pecasLookup_;
    QString tipoAtual_;
    QString lookupDisplayValue_;
    QString log_;
    TLookAndFeel lookAndFeel_;
    TLookAndFeel styleLookAndFeel_;
    bool thickBorder_ = false;
};

// The pieces of a control-settings text: split at every "|" outside single quotes,
// empty pieces kept (their positions count), nothing trimmed.
QStringList PecasPropriedadeControle(const QString& Texto);
// "dest=src" pairs separated by any of Separadores; names trimmed, pieces without "=" skipped.
std::vector<std::pair<QString, QString>> ParesPropriedadeControle(const QString& Texto, const QString& Separadores);
// The field search's condition: the additional filter, then "column = value" for each
// filter pair with the value of the dataset's field as a literal of its type (numbers in
// plain notation, dates as ISO text, other values quoted with inner quotes doubled),
// joined by " and ".
QString FiltroPesquisaCampo(const QString& FiltroAdicional, const std::vector<std::pair<QString, QString>>& Pares,
                            const TDataSet* DataSet);
// The first name among Base, Base1, Base2, ... that Existe does not report.
QString NomeLivre(const QString& Base, const std::function<bool(const QString&)>& Existe);
