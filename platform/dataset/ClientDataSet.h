#pragma once
// Client datasets and the memory table: a change log applied through a resolver, and packets.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Resolver.h"

#include <functional>
#include <initializer_list>
#include <memory>

class TDataSetProvider;

// A change the database refused, as the reconcile handler sees it.
class EReconcileError : public EDatabaseError
{
public:
    explicit EReconcileError(const TResolveError& e)
        : EDatabaseError(e.Message), kind_(e.Kind), nativeCode_(e.NativeCode), sqlState_(e.SqlState), context_(e.Context)
    {
    }
    QString ClassName() const override { return QStringLiteral("EReconcileError"); }
    TSqlErrorKind Kind() const { return kind_; }
    const QString& NativeCode() const { return nativeCode_; }
    int ErrorCode() const { return nativeCode_.toInt(); }
    const QString& SqlState() const { return sqlState_; }
    const QString& Context() const { return context_; } // the refused statement

private:
    TSqlErrorKind kind_;
    QString nativeCode_;
    QString sqlState_;
    QString context_;
};

// A dataset's content as a copy: the column definitions and every record with its
// change-log state (Status empty: all unmodified; Originals parallel to Status, an empty
// record where there is none).
struct TDataPacket
{
    TFieldDefs FieldDefs;
    std::vector<TRecord> Rows;
    std::vector<TUpdateStatus> Status;
    std::vector<TRecord> Originals;
};

class TCustomClientDataSet;

// What the applies of client datasets took out of their change logs while one transaction
// is open: when the transaction is rolled back, Undo makes every one of those changes
// pending again; once it is committed, Forget. A dataset records into the journal it was
// last attached to; one attached to an outer journal before hands its records on to it
// when this one is forgotten (a savepoint released inside a transaction still open).
class TApplyJournal
{
public:
    TApplyJournal() = default;
    TApplyJournal(const TApplyJournal&) = delete;
    TApplyJournal& operator=(const TApplyJournal&) = delete;
    ~TApplyJournal(); // detaches, as Forget without handing on

    void Attach(TCustomClientDataSet* dataSet);
    void Undo();
    void Forget();

private:
    friend class TCustomClientDataSet;
    struct TPart
    {
        TCustomClientDataSet* DataSet = nullptr;
        std::weak_ptr<void> Alive;
        TApplyJournal* Outer = nullptr;
        std::weak_ptr<void> OuterAlive;
        std::vector<TMergedRow> Rows;
    };
    TPart* PartOf(const TCustomClientDataSet* dataSet);
    void Detach();

    std::vector<TPart> parts_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

using TReconcileErrorEvent = std::function<void(TCustomClientDataSet* dataSet, EReconcileError& error,
                                                TUpdateKind updateKind, TReconcileAction& action)>;

// A dataset with a change log: every post and delete is remembered with the record's
// original values until the changes are applied (ApplyUpdates), merged or cancelled.
//
// ApplyUpdates(maxErrors) hands the log, in the order the records first changed, to the
// resolver, which applies it in one transaction (rolled back when more than maxErrors
// changes are refused; -1 means no limit). The applied changes leave the log. Then each
// refused change goes to OnReconcileError with the dataset positioned on its record
// (a deleted record is readable through the fields meanwhile; CurValue holds the
// database's values when the record could be read back). The actions:
//   raSkip     the change stays in the log (also the default without a handler);
//   raAbort    the rest are skipped;
//   raCancel   the record goes back to its original values;
//   raCorrect  the record as the handler left it is applied again at once;
//   raMerge    applied again identifying the record by its key alone;
//   raRefresh  the record takes the database's values (and leaves if it is gone there).
// The handler may edit the record and apply again itself; a change it dealt with that
// way is not touched afterwards. Returns the number of refused changes.
// An aborting handler does not raise: whoever must not go on after it checks what the
// apply left out (ApplyUpdatesOf's unapplied count).
class TCustomClientDataSet : public TDataSet
{
public:
    explicit TCustomClientDataSet(TComponent* owner = nullptr);
    ~TCustomClientDataSet() override;

    // Opens with the current field definitions (or persistent fields) and no rows.
    void CreateDataSet();
    // Removes every record and the change log, staying open.
    void EmptyDataSet();

    int ChangeCount() const { return ChangeCountImpl(); } // records with pending changes
    bool UpdatesPending() const { return ChangeCountImpl() > 0; }
    TUpdateStatus UpdateStatus() const { return UpdateStatusImpl(); }
    void CancelUpdates() { CancelUpdatesImpl(); }
    void MergeChangeLog() { MergeChangeLogImpl(); }
    void RevertRecord() { RevertRecordImpl(); }
    bool UndoLastChange(bool followChange) { return UndoLastChangeImpl(followChange); }
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool value) { logChanges_ = value; }
    // Which records navigation sees by update status (0: all but the deleted).
    TUpdateStatusSet StatusFilter() const { return StatusFilterImpl(); }
    void SetStatusFilter(TUpdateStatusSet statuses) { SetStatusFilterImpl(statuses); }

    // Copies: everything with its change log, or just the pending changes.
    TDataPacket Data() const;
    void SetData(const TDataPacket& packet); // replaces the content and opens
    TDataPacket Delta() const;

    virtual int ApplyUpdates(int maxErrors);

    TReconcileErrorEvent OnReconcileError;

protected:
    // Where ApplyUpdates sends the changes; nullptr: "Missing data provider".
    virtual TUpdateResolver* Resolver() { return nullptr; }
    virtual void DoReconcileError(EReconcileError& error, TUpdateKind kind, TReconcileAction& action);
    void InternalOpen() override;
    bool HasPendingPacket() const { return packet_ != nullptr; }
    std::vector<TResolveColumn> ResolveColumns() const;
    // As ApplyUpdates, for the pending changes of these kinds only; the others stay pending.
    // unapplied, when given, counts the changes of these kinds that did not reach the
    // database: refused and left so (skipped, cancelled, refreshed, after an abort) or
    // rolled back with a refused one.
    int ApplyUpdatesOf(int maxErrors, std::initializer_list<TUpdateKind> kinds, int* unapplied = nullptr);

private:
    friend class TApplyJournal;
    enum class TReconciled { Applied, Left, Aborted };
    TReconciled Reconcile(TRow* row, const TResolveError& error, int attempt);
    static TUpdateKind KindOf(const TRow* row);
    TResolveChange ChangeOf(const TRow* row, TRecord& oldValues, TRecord& newValues) const;
    void PackRow(TDataPacket& packet, const TRow* row) const;

    // Before merging applied rows: into the journal attached, if any.
    void Journal(const std::vector<TRow*>& rows);

    std::unique_ptr<TDataPacket> packet_;
    int applyDepth_ = 0;
    TApplyJournal* journal_ = nullptr;
};

// A client dataset fed by a provider (TDataSetProvider), to which it applies its changes.
class TClientDataSet : public TCustomClientDataSet
{
public:
    explicit TClientDataSet(TComponent* owner = nullptr);
    ~TClientDataSet() override;

    TDataSetProvider* Provider() const;
    void SetProvider(TDataSetProvider* provider);
    // Finds the provider among the owner's components when none was set.
    const QString& ProviderName() const { return providerName_; }
    void SetProviderName(const QString& name) { providerName_ = name; }
    // Sent to the provider as the source's SQL when the provider allows it.
    const QString& CommandText() const { return commandText_; }
    void SetCommandText(const QString& text) { commandText_ = text; }
    // -1 all records, 0 only the structure; more than 0 reads that many at open and the
    // next packet when more are needed (moving past the last one read, Last, RecordCount,
    // a search, a sort or filter), the provider's statement kept open meanwhile.
    int PacketRecords() const { return packetRecords_; }
    void SetPacketRecords(int count) { packetRecords_ = count; }
    bool FetchOnDemand() const { return fetchOnDemand_; }
    void SetFetchOnDemand(bool value) { fetchOnDemand_ = value; }
    // The next packet: the records it added (0 once the answer is read out).
    int GetNextPacket() { return FetchMore(); }
    // Kept as properties only: tables link their details themselves.
    TDataSource* MasterSource() const { return masterSource_; }
    void SetMasterSource(TDataSource* source) { masterSource_ = source; }
    const QString& MasterFields() const { return masterFields_; }
    void SetMasterFields(const QString& fields) { masterFields_ = fields; }

protected:
    void InternalOpen() override;
    void InternalRefresh() override;
    void InternalClose() override;
    TUpdateResolver* Resolver() override;
    bool MoreRecords() const override;
    std::vector<TRecord> FetchPacket(bool all) override;

private:
    TDataSetProvider* FindProvider() const;
    void EndPackets();

    TDataSetProvider* provider_ = nullptr;
    std::weak_ptr<void> providerAlive_;
    QString providerName_;
    QString commandText_;
    int packetRecords_ = -1;
    TDataSetProvider* packetsFrom_ = nullptr; // the provider of a partly read answer
    std::weak_ptr<void> packetsAlive_;
    bool fetchOnDemand_ = true;
    TDataSource* masterSource_ = nullptr;
    QString masterFields_;
};

// A table held only in memory. It keeps no change log unless LogChanges is set.
class TMemTable : public TCustomClientDataSet
{
public:
    explicit TMemTable(TComponent* owner = nullptr);
};
