// Ownership, names and destruction order of components.
#include "platform/rtl/Component.h"

#include <QObject>
#include <QPointer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string>* g_log = nullptr;

// Records its destruction and the notifications it hears.
class Probe : public TComponent
{
public:
    explicit Probe(TComponent* owner, std::string label, std::vector<std::string>* log = g_log)
        : TComponent(owner), label_(std::move(label)), log_(log)
    {
    }
    ~Probe() override
    {
        if (log_)
            log_->push_back("free " + label_);
    }

    TComponent* watched = nullptr; // a reference to a sibling, cleared when it goes

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation == opRemove && component == watched)
            watched = nullptr;
        if (log_ && component != this)
            log_->push_back(label_ + (operation == opInsert ? " heard insert" : " heard remove"));
    }

private:
    std::string label_;
    std::vector<std::string>* log_;
};

class ComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }
    std::vector<std::string> log;
};

TEST_F(ComponentTest, OwnerFreesOwnedComponentsLastInsertedFirst)
{
    auto* owner = new Probe(nullptr, "owner", nullptr);
    auto* a = new Probe(owner, "a", &log);
    auto* b = new Probe(owner, "b", &log);
    new Probe(a, "a1", &log);
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(a->Owner(), owner);
    EXPECT_EQ(b->ComponentIndex(), 1);
    log.clear();
    delete owner;
    const std::vector<std::string> expected = {"free b", "free a", "free a1"};
    EXPECT_EQ(log, expected);
}

TEST_F(ComponentTest, DeletingAnOwnedComponentLeavesTheOwnersList)
{
    TComponent owner;
    auto* a = new Probe(&owner, "a");
    auto* b = new Probe(&owner, "b");
    b->watched = a;
    a->SetName("Alpha");
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), b);
    EXPECT_EQ(owner.FindComponent("Alpha"), nullptr);
    // The owner passed the removal on, so the sibling's reference is gone.
    EXPECT_EQ(b->watched, nullptr);
    EXPECT_THROW(owner.Components(1), EListError);
    EXPECT_THROW(owner.Components(-1), EListError);
}

TEST_F(ComponentTest, NotificationsReachTheOwnerAndItsComponents)
{
    Probe owner(nullptr, "owner");
    auto* a = new Probe(&owner, "a");
    log.clear();
    auto* b = new Probe(&owner, "b");
    // The owner, then (by default) its components, hear the insert.
    EXPECT_EQ(log, (std::vector<std::string>{"a heard insert", "owner heard insert"}));
    log.clear();
    owner.RemoveComponent(b);
    EXPECT_EQ(b->Owner(), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a heard remove", "owner heard remove"}));
    delete b; // no longer owned: nobody hears
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), a);
}

TEST_F(ComponentTest, NamesAreIdentifiersUniqueWithinTheOwner)
{
    TComponent owner;
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("btnOk");
    EXPECT_EQ(owner.FindComponent("BTNOK"), a);
    EXPECT_EQ(owner.FindComponent("btnok"), a);
    EXPECT_EQ(owner.FindComponent("other"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);

    try {
        b->SetName("BtnOK");
        FAIL() << "duplicate accepted";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "A component named BtnOK already exists");
    }
    EXPECT_EQ(b->Name(), "");
    a->SetName("BTNOK"); // a case change of its own name is no clash
    EXPECT_EQ(a->Name(), "BTNOK");

    for (const char* bad : {"1abc", "a b", "a-b", "ação", " x", "a.b"}) {
        try {
            b->SetName(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Component name \"%1\" is not a valid identifier").arg(QString::fromUtf8(bad)));
        }
    }
    for (const char* good : {"_x", "x1", "Edit_2", "A"}) {
        EXPECT_NO_THROW(b->SetName(good)) << good;
        EXPECT_EQ(owner.FindComponent(good), b);
    }
    b->SetName("");
    auto* c = new TComponent(&owner); // several unnamed components are fine
    EXPECT_EQ(c->Name(), "");
    EXPECT_EQ(owner.ComponentCount(), 3);

    // Without an owner any valid name goes; joining an owner checks it.
    auto* lone = new TComponent();
    lone->SetName("btnok");
    EXPECT_THROW(owner.InsertComponent(lone), EComponentError);
    EXPECT_EQ(lone->Owner(), nullptr);
    delete lone;
}

TEST_F(ComponentTest, InsertMovesFromThePreviousOwnerAndRefusesCycles)
{
    TComponent first, second;
    auto* a = new TComponent(&first);
    second.InsertComponent(a);
    EXPECT_EQ(a->Owner(), &second);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.ComponentCount(), 1);
    second.InsertComponent(a); // again: nothing changes
    EXPECT_EQ(second.ComponentCount(), 1);

    auto* child = new TComponent(a);
    EXPECT_THROW(child->InsertComponent(a), EComponentError);
    EXPECT_THROW(a->InsertComponent(a), EComponentError);
    EXPECT_EQ(child->Owner(), a);
    EXPECT_EQ(a->Owner(), &second);
    second.RemoveComponent(&first); // not ours: ignored
    EXPECT_EQ(second.ComponentCount(), 1);
}

TEST_F(ComponentTest, AliveTokenExpiresWithTheComponent)
{
    auto* owner = new TComponent();
    auto* a = new TComponent(owner);
    const std::weak_ptr<void> ownerToken = owner->AliveToken();
    const std::weak_ptr<void> token = a->AliveToken();
    EXPECT_FALSE(token.expired());
    EXPECT_FALSE(a->IsDestroying());
    delete owner;
    EXPECT_TRUE(token.expired());
    EXPECT_TRUE(ownerToken.expired());
}

TEST_F(ComponentTest, TagHoldsAPointerSizedValue)
{
    TComponent c;
    EXPECT_EQ(c.Tag(), 0);
    c.SetTag(static_cast<qintptr>(-1));
    EXPECT_EQ(c.Tag(), -1);
}

// A non-visual component is QObject + TComponent; Qt's parent and the owner are separate.
class QtComponent : public QObject, public TComponent
{
public:
    QtComponent(QObject* parent, TComponent* owner) : QObject(parent), TComponent(owner) {}
};

TEST_F(ComponentTest, QtParentAndOwnerCanEachFreeTheObject)
{
    auto* form = new QtComponent(nullptr, nullptr);
    QObject container;
    // Qt parent is the container, owner is the form.
    QPointer<QtComponent> viaOwner = new QtComponent(&container, form);
    QPointer<QtComponent> viaParent = new QtComponent(&container, form);
    ASSERT_EQ(form->ComponentCount(), 2);

    delete viaParent.data(); // freed through Qt: leaves the owner's list
    EXPECT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(container.children().size(), 1);

    delete form; // freed by its owner: leaves the Qt parent
    EXPECT_TRUE(viaOwner.isNull());
    EXPECT_TRUE(container.children().isEmpty());
}

TEST_F(ComponentTest, ComponentsFreedByASiblingAreNotFreedTwice)
{
    // A Qt object owned by the form whose Qt children are owned by the form too: when the
    // form frees the parent first, the children go with it and leave the form's list.
    auto* form = new QtComponent(nullptr, nullptr);
    auto* child = new QtComponent(nullptr, form);
    auto* panel = new QtComponent(nullptr, form);
    child->setParent(panel);
    auto* late = new QtComponent(panel, form);
    (void)late;
    EXPECT_EQ(form->ComponentCount(), 3);
    delete form; // frees late, then panel (which frees child): no double free under ASan
    SUCCEED();
}

} // namespace
