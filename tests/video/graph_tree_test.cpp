/*
 * Builds a filter graph in which a source feeds a Smart Tee whose Capture and Preview outputs both
 * enter one join filter, which feeds a sink. It then checks that searching upstream from the sink
 * reaches the source, and that DrawTree with a visited list draws the join's subtree under the
 * first branch only. A second test calls the chain operations on a capture object that has no
 * graph and checks that they return false or only log the sample grabber failure.
 */
#include "capture_fixture.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/guids.h"

namespace {

using namespace kolbrin_test;

// A filter with the given input and output pins; outputs offer 640 x 480 YUY2.
class PlainFilter : public tvx::dshow::BaseFilter {
public:
    PlainFilter(std::vector<std::u16string> inputs, std::vector<std::u16string> outputs)
        : tvx::dshow::BaseFilter(tvx::dshow::own_guid(0x7002)) {
        for (auto& name : inputs)
            add_pin(PINDIR_INPUT, name, GUID_NULL, {});
        // Input pins get empty hooks. Every output pin shares this one hooks object, whose offered
        // list holds exactly one type.
        tvx::dshow::PinHooks out;
        out.offered = [] {
            return std::vector<tvx::dshow::MediaType>{
                tvx::dshow::make_video_type(MEDIASUBTYPE_YUY2, 640, 480)};
        };
        for (auto& name : outputs)
            add_pin(PINDIR_OUTPUT, name, GUID_NULL, out);
    }
};

// Branches that meet again draw the filter where they meet only once.
TEST_F(CaptureTest, GraphTreeDrawsMeetingBranchesOnce) {
    IGraphBuilder* graph = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                           reinterpret_cast<void**>(&graph))));
    IBaseFilter* source = new PlainFilter({}, {u"Out"});
    IBaseFilter* join = new PlainFilter({u"In1", u"In2"}, {u"Out"});
    IBaseFilter* sink = new PlainFilter({u"In"}, {});
    IBaseFilter* tee = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                           reinterpret_cast<void**>(&tee))));
    graph->AddFilter(source, u"src");
    graph->AddFilter(tee, u"tee");
    graph->AddFilter(join, u"join");
    graph->AddFilter(sink, u"sink");
    // ASSERT_TRUE inside this lambda returns only from the lambda, so a missing pin skips Connect
    // and Release but lets the test go on.
    auto connect = [&](IBaseFilter* from, const char16_t* out, IBaseFilter* to, const char16_t* in) {
        IPin* o = video->find_Opin(from, out);
        IPin* i = video->find_Ipin(to, in);
        ASSERT_TRUE(o && i);
        EXPECT_TRUE(SUCCEEDED(graph->Connect(o, i)));
        o->Release();
        i->Release();
    };
    connect(source, nullptr, tee, nullptr);
    connect(tee, u"Capture", join, u"In1");
    connect(tee, u"Preview", join, u"In2");
    connect(join, nullptr, sink, nullptr);
    // The object itself has no graph to connect in.
    EXPECT_EQ(video->connect2filters(source, tee, nullptr, nullptr), E_POINTER);
    // Called here to discard the lines logged so far, so the next call returns only the drawing.
    new_log();

    // Drawn from the sink: the top is found upstream first.
    sink->AddRef();
    IBaseFilter* top = video->searchTop(sink);
    EXPECT_EQ(top, source);
    kolbrin::TArray<kolbrin::UString> visited;
    video->DrawTree(top, nullptr, kolbrin::AnsiString(), &visited);
    // The join is first met through tee.Capture and drawn with its child join.Out -> sink.In. The
    // second arrival through tee.Preview prints only its own connection line. Each ' |  ' line
    // closes one level.
    EXPECT_EQ(new_log(), (std::vector<std::string>{
                             " +- src.Out -> tee.Input",
                             " |   +- tee.Capture -> join.In1",
                             " |   |   +- join.Out -> sink.In",
                             " |   |  ",
                             " |   +- tee.Preview -> join.In2",
                             " |  ",
                             "",
                         }));
    for (IBaseFilter* f : {source, tee, join, sink})
        f->Release();
    graph->Release();
}

} // namespace

namespace {

using namespace kolbrin_test;

// Without a graph, BuildFilters and DisconnectFilters return false, and the log shows the sample
// grabber creation attempt followed by its failure.
TEST_F(CaptureTest, ChainOperationsWithoutAGraphDoNothing) {
    EXPECT_FALSE(video->BuildFilters());
    EXPECT_FALSE(video->DisconnectFilters(true));
    video->connect_grabber();
    video->set_window();
    EXPECT_TRUE(log_has_in_order(
        {"create ISampleGrabber", "create ISampleGrabber failed. interface not initialized"}));
}

} // namespace
