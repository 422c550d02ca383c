// Command channel: recording, undo and redo through the pipe.
#include <gtest/gtest.h>
#include "ValuesSupport.h"
#include "CiMoxelCmdTarget.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelCmdHist.h"
#include "CiMoxelState.h"

namespace {

// cmdUntag has no case in the handler; it lands in the default branch, which accepts it.
enum { cmdSet = 1, cmdTag = 3, cmdUntag = 7, cmdBag = 9 };

// Snapshot of one delivery. The flags are stored because the pipe has reset them by the time a
// test can look.
struct Call {
    int id, command;
    IRb argument;
    bool replay, undoing, redoing, inMsg, undoBit;
};

// A document holding one number: cmdSet sets it and keeps the old number in its bag.
class Doc final : public CiMoxelCmdTarget {
public:
    explicit Doc(CiMoxelCmdPipe** pipe) : CiMoxelCmdTarget(pipe) {}
    ~Doc() = default;

    bool RecvMsg(int id, int command, const IRb& argument, bool replay) override
    {
        CiMoxelCmdPipe* p = m_ppPipe ? *m_ppPipe : nullptr;
        // Stored before the fail check, so refused commands show up in calls as well.
        calls.push_back({id, command, argument, replay, cmdIsUndo(), cmdIsRedo(), p && p->m_bInMsg,
                         (CiMoxelState::m_fState & 0x10000) != 0});
        if (fail)
            return false;
        switch (command) {
        case cmdSet:
            // Replay means undo by the same command: the number to restore comes from the bag, not
            // from the argument. A redo arrives with replay false and takes the other branch.
            if (replay) {
                bag = cmdGetCbag();
                value = static_cast<int>(bag);
            } else {
                // The old number has to be saved before value is overwritten. Setting 20 over 10
                // puts 10 in the bag.
                IRb old(static_cast<long>(value));
                cmdSetCbag(old.m_rb);
                value = static_cast<int>(argument);
            }
            return true;
        case cmdTag:
            // Names a different command for the undo, so cmdTag itself is not replayed.
            cmdSetUndoCmd(cmdUntag, IRb(RTSTR, L"x", 0));
            return true;
        case cmdBag: {
            // Two records are offered to show how much of a bag is kept; UndoCommandAndBag expects
            // just the first, 4.
            IRb two(RTLONG, 4, RTLONG, 9, 0);
            cmdSetCbag(two.m_rb);
            if (replay)
                bag = cmdGetCbag();
            return true;
        }
        default:
            return true;
        }
    }

    bool send(int command, long arg) { return SendMsg(command, IRb(arg)); }

    std::vector<Call> calls;
    IRb bag;
    int value = 0;
    bool fail = false;
};

// pipe must stay declared before doc: doc's constructor fills it through its address, and doc's
// destructor, which runs first, still writes to it.
struct Fixture {
    CiMoxelCmdPipe* pipe = nullptr;
    Doc doc{&pipe};
    CiMoxelCmdHist& hist() { return *pipe->m_pHist; }
};

} // namespace

TEST(CmdChannel, ThreeCommandsTwoUndosThenANewCommand)
{
    Fixture f;
    ASSERT_NE(f.pipe, nullptr);
    EXPECT_EQ(f.doc.m_nID, 1);
    f.doc.send(cmdSet, 10);
    f.doc.send(cmdSet, 20);
    f.doc.send(cmdSet, 30);
    // Each command is stored as two entries, one for doing and one for undoing it, oldest command
    // first. Command k, counted from 0, sits at 2k and 2k+1.
    EXPECT_EQ(f.hist().m_list.count(), 6);
    EXPECT_EQ(f.hist().m_nDone, 3);
    EXPECT_EQ(f.hist().m_list.getindex(), 0);
    EXPECT_TRUE(f.pipe->undoavail());
    EXPECT_FALSE(f.pipe->redoavail());
    // The last record of an entry is its payload: the argument in the even entry, the bag in the
    // odd one. The first record is a long in the former and a short in the latter.
    EXPECT_EQ(types(f.hist().m_list.getatk(0).m_rb), (std::vector<int>{RTLONG, RTLONG, RTLONG}));
    EXPECT_EQ(types(f.hist().m_list.getatk(1).m_rb), (std::vector<int>{RTSHORT, RTLONG, RTLONG}));

    EXPECT_TRUE(f.pipe->undo());
    EXPECT_EQ(f.doc.value, 20);
    EXPECT_TRUE(f.pipe->undo());
    EXPECT_EQ(f.doc.value, 10);
    EXPECT_EQ(f.hist().m_nDone, 1);
    // One command still done times two entries gives index 2. The index is 0 both when everything
    // is done and when everything is undone, so m_nDone is needed to tell these apart.
    EXPECT_EQ(f.hist().m_list.getindex(), 2);
    EXPECT_TRUE(f.pipe->undoavail());
    EXPECT_TRUE(f.pipe->redoavail());
    // This reference points into a vector, so it must not be used after the next send, which may
    // move the elements.
    const Call& undoCall = f.doc.calls.back();
    EXPECT_TRUE(undoCall.replay);
    EXPECT_TRUE(undoCall.undoing);
    EXPECT_TRUE(undoCall.undoBit);
    // Undoing the second command replays it with its original argument 20; the value 10 came from
    // the bag.
    EXPECT_EQ(static_cast<int>(undoCall.argument), 20);
    EXPECT_EQ(CiMoxelState::m_fState & 0x10000, 0);

    // A new command first drops the undone ones: 6 entries minus 4 for the commands 20 and 30,
    // plus 2 for this one, leaves 4.
    f.doc.send(cmdSet, 40);
    EXPECT_EQ(f.hist().m_list.count(), 4);
    EXPECT_EQ(f.hist().m_nDone, 2);
    EXPECT_FALSE(f.pipe->redoavail());
    EXPECT_EQ(static_cast<int>(f.hist().m_list.getatk(2).nth(2)), 40);
    EXPECT_FALSE(f.doc.calls.back().undoing);
    EXPECT_TRUE(f.doc.calls.back().inMsg);
    EXPECT_FALSE(f.pipe->m_bInMsg);
}

TEST(CmdChannel, UndoAllRedoAndRecordAgain)
{
    Fixture f;
    f.doc.send(cmdSet, 1);
    f.doc.send(cmdSet, 2);
    EXPECT_TRUE(f.pipe->undo());
    // The result tells whether more can be undone, not whether this step ran. This call brings
    // value back to 0 and returns false, and the next one finds nothing to do.
    EXPECT_FALSE(f.pipe->undo());
    EXPECT_FALSE(f.pipe->undo());
    EXPECT_EQ(f.doc.value, 0);
    EXPECT_EQ(f.hist().m_nDone, 0);
    EXPECT_EQ(f.hist().m_list.getindex(), 0);
    EXPECT_FALSE(f.pipe->undoavail());
    EXPECT_TRUE(f.pipe->redoavail());

    EXPECT_TRUE(f.pipe->redo());
    EXPECT_EQ(f.doc.value, 1);
    EXPECT_TRUE(f.doc.calls.back().redoing);
    EXPECT_FALSE(f.doc.calls.back().replay);
    // Same convention as undo: the command runs and sets value to 2, but none is left after it.
    EXPECT_FALSE(f.pipe->redo());
    EXPECT_EQ(f.doc.value, 2);
    EXPECT_FALSE(f.pipe->redo());
    EXPECT_EQ(f.hist().m_nDone, 2);
    // The bag stored on the first run serves the undo after a redo.
    EXPECT_TRUE(f.pipe->undo());
    EXPECT_EQ(f.doc.value, 1);

    EXPECT_FALSE(f.pipe->undo());
    EXPECT_EQ(f.doc.value, 0);
    // Recording with everything undone replaces the whole history: four entries go and two come.
    f.doc.send(cmdSet, 5);
    EXPECT_EQ(f.hist().m_list.count(), 2);
    EXPECT_EQ(f.hist().m_nDone, 1);
}

TEST(CmdChannel, UndoCommandAndBag)
{
    Fixture f;
    f.doc.SendMsg(cmdTag, IRb(L"t"));
    IRb entry = f.hist().m_list.getatk(1);
    EXPECT_EQ(types(entry.m_rb), (std::vector<int>{RTSHORT, RTLONG, RTSTR}));
    EXPECT_EQ(entry.m_rb->value.i16, 1);
    EXPECT_EQ(entry.m_rb->next->value.i32, cmdUntag);
    f.pipe->undo();
    const Call& c = f.doc.calls.back();
    EXPECT_EQ(c.command, cmdUntag);
    // The substitute command is delivered as an ordinary one, with its own argument and replay
    // false.
    EXPECT_FALSE(c.replay);
    EXPECT_STREQ(static_cast<const wchar_t*>(c.argument), L"x");
    // The command sent by the undo must not be recorded, or undoing would lengthen the history.
    EXPECT_EQ(f.hist().m_list.count(), 2);

    Fixture g;
    g.doc.SendMsg(cmdBag, IRb(RTLONG, 1, RTLONG, 2, 0));
    IRb bagEntry = g.hist().m_list.getatk(1);
    EXPECT_EQ(types(bagEntry.m_rb), (std::vector<int>{RTSHORT, RTLONG, RTLONG}));
    EXPECT_EQ(bagEntry.m_rb->next->next->value.i32, 4);
    g.pipe->undo();
    const Call& u = g.doc.calls.back();
    EXPECT_TRUE(u.replay);
    EXPECT_EQ(u.command, cmdBag);
    // The argument comes back with both its records, while the bag holds one.
    EXPECT_EQ(u.argument.length(), 2);
    EXPECT_EQ(types(g.doc.bag.m_rb), (std::vector<int>{RTLONG}));
    EXPECT_EQ(g.doc.bag.m_rb->value.i32, 4);
}

TEST(CmdChannel, Disabled)
{
    Fixture f;
    f.doc.send(cmdSet, 1);
    // Disabling empties the history at once, but commands are still delivered to their targets,
    // just not recorded.
    f.pipe->enable(false);
    EXPECT_FALSE(f.pipe->undoavail());
    EXPECT_TRUE(f.hist().m_list.isempty());
    EXPECT_TRUE(f.doc.send(cmdSet, 2));
    EXPECT_EQ(f.doc.value, 2);
    EXPECT_TRUE(f.hist().m_list.isempty());
    EXPECT_FALSE(f.pipe->undo());
    EXPECT_FALSE(f.pipe->redo());
    f.pipe->enable(true);
    f.doc.send(cmdSet, 3);
    EXPECT_EQ(f.hist().m_list.count(), 2);
    // Clears the history like disabling does, but recording stays on.
    f.pipe->reset();
    EXPECT_EQ(f.hist().m_nDone, 0);
    EXPECT_TRUE(f.pipe->m_bEnabled);
    EXPECT_FALSE(f.pipe->undoavail());
}

// A command whose handler fails is not recorded, and the undone commands stay redoable.
TEST(CmdChannel, FailedCommandIsNotRecorded)
{
    Fixture f;
    f.doc.send(cmdSet, 1);
    f.doc.send(cmdSet, 2);
    f.pipe->undo();
    f.doc.fail = true;
    // The undone tail may be cut only after the handler has succeeded. Here the list keeps its 4
    // entries and its index, so the redo below still reaches 2.
    EXPECT_FALSE(f.doc.send(cmdSet, 9));
    EXPECT_EQ(f.hist().m_list.count(), 4);
    EXPECT_EQ(f.hist().m_nDone, 1);
    EXPECT_EQ(f.hist().m_list.getindex(), 2);
    EXPECT_TRUE(f.pipe->redoavail());
    f.doc.fail = false;
    f.pipe->redo();
    EXPECT_EQ(f.doc.value, 2);

    Fixture g;
    g.doc.fail = true;
    EXPECT_FALSE(g.doc.send(cmdSet, 1));
    EXPECT_TRUE(g.hist().m_list.isempty());
    EXPECT_FALSE(g.pipe->undoavail());
}

TEST(CmdChannel, TargetsShareOnePipe)
{
    CiMoxelCmdPipe* pipe = nullptr;
    // Allocated on the heap so that the test controls the order of destruction. The first target
    // creates the pipe, and the second finds the pointer set and joins it.
    auto* first = new Doc(&pipe);
    auto* second = new Doc(&pipe);
    EXPECT_EQ(first->m_nID, 1);
    EXPECT_EQ(second->m_nID, 2);
    EXPECT_EQ(pipe->m_nTargets, 2);
    EXPECT_TRUE(pipe->normal(2, cmdSet, IRb(7L), nullptr));
    EXPECT_EQ(second->value, 7);
    // No target has this id. The in-message flag must be down on this path too, not just after a
    // delivery.
    EXPECT_FALSE(pipe->normal(99, cmdSet, IRb(7L), nullptr));
    EXPECT_FALSE(pipe->m_bInMsg);
    delete first;
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->m_pTargets, second);
    EXPECT_EQ(pipe->m_nTargets, 1);
    // The last target takes the pipe with it and nulls the shared pointer, so reading pipe
    // afterwards is valid.
    delete second;
    EXPECT_EQ(pipe, nullptr);
}
