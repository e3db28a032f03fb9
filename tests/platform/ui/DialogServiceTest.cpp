// The dialog service: the headless default, installation and the recorder's answers and trace.
#include "platform/ui/Colors.h"
#include "platform/ui/DialogService.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks how messages are answered when there is no screen, and how the recording service answers
// and logs calls. Callers reach the service through DialogService(), whose target a
// TScopedDialogService replaces for as long as it lives; the recorder's own tests call their
// object directly. The colour test stands apart and converts between integer colours and QColor.
TMessageRequest Request(const QString& title, const QString& text)
{
    TMessageRequest r;
    r.title = title;
    r.text = text;
    return r;
}

TEST(DialogService, WithoutAScreenTheDefaultAnswersNoButtonAtOnce)
{
    // The test main runs a QCoreApplication: no widgets, so nothing may wait for a user.
    SetDialogService(nullptr);
    EXPECT_EQ(DialogService().ShowMessage(Request(QStringLiteral("T"), QStringLiteral("x"))).button, -1);
    DialogService().ShowWait(QStringLiteral("w"), 1, 2);
    DialogService().CloseWait();
}

TEST(DialogService, InstalledServiceIsUsedUntilRestored)
{
    // Held outside the scope, so its events can still be read once the scope has put the former
    // service back.
    auto recorder = std::make_shared<TRecordingDialogService>();
    {
        TScopedDialogService scope(recorder);
        DialogService().ShowSystemMessage(QStringLiteral("Informação"), QStringLiteral("olá"));
    }
    DialogService().ShowSystemMessage(QStringLiteral("Informação"), QStringLiteral("depois"));
    // Only the call made inside the scope was recorded; "depois" went to the restored service.
    ASSERT_EQ(recorder->Events().size(), 1u);
    EXPECT_EQ(recorder->Trace().front(), QStringLiteral("SystemMessage Informação: olá"));
}

TEST(RecordingDialogService, AnswersQueuedFirstThenAnswererThenDefault)
{
    TRecordingDialogService r;
    // Queued answers are used up in order, one for each message: 2, then 3, then the default 1
    // once the queue is empty.
    r.QueueAnswer(2, QStringLiteral("digitado"), true);
    r.QueueAnswer(3);
    r.SetDefaultAnswer(1);
    const TMessageResult a = r.ShowMessage(Request(QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_EQ(a.button, 2);
    EXPECT_EQ(a.textField, QStringLiteral("digitado"));
    EXPECT_TRUE(a.checkBoxTicked);
    EXPECT_EQ(r.ShowMessage(Request(QStringLiteral("A"), QStringLiteral("2"))).button, 3);
    EXPECT_EQ(r.ShowMessage(Request(QStringLiteral("A"), QStringLiteral("3"))).button, 1);
    // With the queue empty, the answerer goes before the default: "não" gives 2, not 1.
    r.SetAnswerer([](const TMessageRequest& q) { return TMessageResult{q.text == QLatin1String("sim") ? 1 : 2, {}, false}; });
    EXPECT_EQ(r.ShowMessage(Request(QStringLiteral("A"), QStringLiteral("sim"))).button, 1);
    EXPECT_EQ(r.ShowMessage(Request(QStringLiteral("A"), QStringLiteral("não"))).button, 2);

    const auto events = r.Events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].result.button, 2); // the answer is recorded with the request
    EXPECT_EQ(events[4].request.text, QStringLiteral("não"));
}

TEST(RecordingDialogService, TraceKeepsTheOrderOfEveryKind)
{
    TRecordingDialogService r;
    r.ShowWait(QStringLiteral("Lendo"), 5, 10);
    r.HideWait();
    r.ShowMessage(Request(QStringLiteral("Informação"), QStringLiteral("feito")));
    r.RestoreWait();
    r.CloseWait();
    const std::vector<QString> expected{QStringLiteral("WaitShown Lendo 5/10"), QStringLiteral("WaitHidden"),
                                        QStringLiteral("Message Informação: feito"), QStringLiteral("WaitRestored"),
                                        QStringLiteral("WaitClosed")};
    EXPECT_EQ(r.Trace(), expected);
    r.Clear();
    EXPECT_TRUE(r.Events().empty());
}

TEST(RecordingDialogService, RecordsCallsFromSeveralThreads)
{
    TRecordingDialogService r;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&r] {
            for (int i = 0; i < 100; ++i)
                r.ShowMessage(TMessageRequest{});
        });
    // Joined before the count, so that no thread is still recording when it is read.
    for (auto& t : threads)
        t.join();
    // 4 threads of 100 calls each; a smaller count would mean that a record was lost in a race.
    EXPECT_EQ(r.Events().size(), 400u);
}

TEST(Colors, PlainColoursAreBlueGreenRed)
{
    // Red is the low byte: D5 is 213 red, DE is 222 green and F2 is 242 blue.
    EXPECT_EQ(ColorToQColor(0x00F2DED5), QColor(213, 222, 242));
    EXPECT_EQ(QColorToColor(QColor(213, 222, 242)), 0x00F2DED5);
    EXPECT_TRUE(IsSystemColor(clInfoBk));
    EXPECT_FALSE(IsSystemColor(clRed));
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
}

} // namespace
