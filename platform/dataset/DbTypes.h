#pragma once
// States, events, update kinds and option sets of the dataset engine; how two values order.
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"

#include <QByteArray>
#include <vector>

// Vocabulary shared by fields, datasets, data sources, client datasets and providers.

ZEQ_DECLARE_EXCEPTION(EDatabaseError, Exception)
// The silent exception: abandons the operation under way without a message. Handlers of
// BeforePost and the like raise it; the UI boundary ignores it.
ZEQ_DECLARE_EXCEPTION(EAbort, Exception)
[[noreturn]] void Abort();

enum TDataSetState : int {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
    dsNewValue, dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

// What a dataset tells its data sources (and they their data links).
enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
    deUpdateRecord, deUpdateState, deCheckBrowseMode, deFocusControl
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };
enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };
enum TDataAction { daFail, daAbort, daRetry };

enum TProviderFlag : unsigned { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
using TProviderFlags = unsigned;
constexpr TProviderFlags kDefaultProviderFlags = pfInUpdate | pfInWhere;

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

enum TIndexOption : unsigned { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };
using TIndexOptions = unsigned;

// A set of update statuses (StatusFilter): bit (1 << status).
using TUpdateStatusSet = unsigned;
constexpr TUpdateStatusSet UpdateStatusBit(TUpdateStatus s) { return 1u << s; }

// The values of one record: the data columns in field-definition order, then the
// calculated fields.
using TRecord = std::vector<Variant>;

// Identifies a record for GotoBookmark; empty when there is none.
using TBookmark = QByteArray;

inline bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert; }

// Orders two values that are not null: numbers (and dates, Booleans) by value, texts
// ordinally (or ignoring case), a text against a number or date by converting the text
// when it converts. Null and Empty sort before every value.
int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive = false);
