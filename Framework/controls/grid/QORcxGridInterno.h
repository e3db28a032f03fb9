// The grid's record of each view and the editing-state test, shared by the grid's files.
#pragma once
#include "Framework/controls/grid/QORcxGrid.h"

#include "platform/dataset/DbTypes.h"

struct TQORcxGrid::TVisao
{
    TTipoVisaoGrid Tipo = tvgTabela;
    TGridView* View = nullptr; // table views only
    TEventosInitEdit Eventos;
    TDataSource* Fonte = nullptr; // attached to the view's dataset; owned by the grid
    TGridNavigatorClickEvent CliqueOriginal;
    bool Ligada = false; // the grid's handlers are in place
};

namespace qorcxgrid {

inline bool EmEdicao(TDataSetState s)
{
    return s == dsEdit || s == dsInsert || s == dsSetKey;
}

} // namespace qorcxgrid
