// The classic navigator: buttons that move through, edit and post a data source's dataset.
#pragma once
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QToolButton;

inline const char* const PerguntaExclusaoRegistro = "Deseja apagar o registro agora?";

enum class TNavigateBtn {
    nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh,
    nbPriorPage, nbNextPage, nbSaveBookmark, nbRestoreBookmark, nbLocate
};
inline constexpr int NavigateBtnCount = static_cast<int>(TNavigateBtn::nbLocate) + 1;

class TTBNavigator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool ConfirmDelete READ ConfirmDelete WRITE SetConfirmDelete)
public:
    explicit TTBNavigator(QWidget* parent = nullptr);
    ~TTBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    QToolButton* Button(TNavigateBtn button) const { return buttons_[static_cast<size_t>(button)]; }
    void SetButtonVisible(TNavigateBtn button, bool visible);
    bool ButtonVisible(TNavigateBtn button) const;
    // Presses the button (when it is enabled).
    void Click(TNavigateBtn button);
    // After loading, Insert appends a record while the dataset browses and does nothing
    // otherwise.
    void Loaded();
    // Hides First, Last, Refresh, Prior Page, Next Page, Save and Restore Bookmark.
    void EsconderBotoesDesnecessarios();
    // Enables the buttons by the dataset's state and position.
    void UpdateButtons();
    // The rows Prior Page and Next Page move by.
    static constexpr int PageSize = 10;
    // Delete asks the user first (on by default).
    bool ConfirmDelete() const { return confirmaExclusao_; }
    void SetConfirmDelete(bool value) { confirmaExclusao_ = value; }
    // Run by the Locate button.
    std::function<void(TTBNavigator* Sender)> OnLocate;

private:
    class TLink;
    void Run(TNavigateBtn button);

    std::unique_ptr<TLink> link_;
    std::array<QToolButton*, NavigateBtnCount> buttons_{};
    std::array<bool, NavigateBtnCount> visible_{};
    bool insereNoFim_ = false;
    bool confirmaExclusao_ = true;
    TBookmark bookmark_;
};
