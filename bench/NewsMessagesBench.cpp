// News with many articles. A "News Messages" reply of 1,000, 10,000 and 16,000 messages (one reply
// on the wire is at most 1 MiB) given to the reader directly, against making the same header and
// body text objects alone: the ratio must stay flat as the count grows (the list is laid out once,
// not after every message). Also the heap bytes a loaded message keeps, relaying out 10,000 blocks
// after a font change against giving the same text objects the font alone, and paging through the
// blocks against drawing the texts each page shows alone.
// "ratio" is the reference's time over ours: above 1 means we are faster.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "client/news/MessageStack.h"
#include "client/news/NewsRecords.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "tests/client/news/NewsWire.h"
#include "ui/models/UEditText.h"

namespace {

constexpr i32 kWidth = 430, kHeight = 268;   // the news window's message view, inside its frame

// Messages of 64 bytes each, so 16,000 of them fit in one reply.
const NewsWire::Bytes& Reply(u32 count) {
    static std::vector<std::pair<u32, NewsWire::Bytes>> made;
    for (auto& m : made)
        if (m.first == count) return m.second;
    std::vector<NewsWire::Message> messages(count);
    for (u32 i = 0; i < count; ++i) {
        NewsWire::Message& m = messages[i];
        m.date = 3900000000000ULL + i * 60000ULL;
        m.id = i + 1;
        m.name = "Ann";
        char subject[14], body[17];
        std::snprintf(subject, sizeof subject, "Article %05u", i % 100000);
        std::snprintf(body, sizeof body, "Text of %07u\n", i % 10000000);
        m.subject = subject;
        m.body = std::string(body, 16);
    }
    made.emplace_back(count, NewsWire::Messages(7, 7, count, messages));
    return made.back().second;
}

// The reference: the header and body text objects of every message, made and freed.
void MakeTextsAlone(const NewsWire::Bytes& reply) {
    const u8* p = reply.data() + 16;
    const u8* end = reply.data() + reply.size();
    std::vector<SEditText*> texts;
    u8 header[kHeaderTextMax];
    while (end - p >= 32) {
        const u32 body = UWire::GetU16(p + 24), name = p[28], login = p[29], subject = p[30];
        const u8* t = p + 32;
        const u32 n = BuildMessageHeader(UWire::GetU64(p), t, name, t + name, login, t + name + login, subject, header);
        const SRect hr = {10, 4, kHeaderRight, 40}, br = {10, 50, kWidth - 10, 50};
        SEditText* h = UEditText::New(&hr, EditOption::ReadOnly);
        UEditText::SetFont(h, 5, true);
        UEditText::SetText(h, header, n);
        SEditText* b = UEditText::New(&br, EditOption::ReadOnly);
        UEditText::SetFont(b, 5, true);
        UEditText::SetText(b, t + name + login + subject, body);
        texts.push_back(h);
        texts.push_back(b);
        p += (32 + name + login + subject + body + 3) & ~3u;
    }
    for (SEditText*& e : texts) UEditText::Dispose(&e);
}

SNewsgroupEntry NewGroup() {
    SNewsgroupEntry g = {};
    g.kind = kNewsgroupKind;
    const SRect bounds = {0, 0, kWidth, kHeight};
    g.messages = CreateMessageStack(&bounds, 0, nullptr, nullptr);
    return g;
}

void BM_NewsMessagesLoad(benchmark::State& state) {
    const NewsWire::Bytes& reply = Reply(u32(state.range(0)));
    SNewsgroupEntry group = NewGroup();
    BenchRatio::Measure(
        state,
        [&] {
            LoadNewsMessages(&group, reply.data(), u32(reply.size()));
            ResetMessageStack(group.messages, 0);
        },
        [&] { MakeTextsAlone(reply); });
    // What a loaded message keeps on the heap: its two text objects, their texts and lines, its entry.
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    LoadNewsMessages(&group, reply.data(), u32(reply.size()));
    const size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_message"] = double(after - before) / double(state.range(0));
    state.counters["reply_bytes"] = double(reply.size());
    FreeMessageStack(&group.messages);
}
BENCHMARK(BM_NewsMessagesLoad)->Arg(1000)->Arg(10000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_NewsRelayoutAfterFontChange(benchmark::State& state) {
    const NewsWire::Bytes& reply = Reply(10000);
    SNewsgroupEntry group = NewGroup();
    LoadNewsMessages(&group, reply.data(), u32(reply.size()));
    SMessageStack* list = group.messages;
    SFontDesc fonts[2] = {6, 5};
    u32 turn = 0, alone = 0;
    BenchRatio::Measure(
        state, [&] { SetMessageStackFont(list, fonts[turn++ & 1]); },
        [&] {
            // The texts alone take the other font and back, so each call changes it as ours does.
            const SFontDesc font = fonts[alone++ & 1];
            for (u32 i = 0; i < list->count; ++i) {
                UEditText::SetFont(list->entries[i].header, font == 5 ? 6 : 5, true);
                UEditText::SetFont(list->entries[i].body, font == 5 ? 6 : 5, true);
            }
        });
    state.counters["content_height"] = list->contentHeight;
    FreeMessageStack(&group.messages);
}
BENCHMARK(BM_NewsRelayoutAfterFontChange)->Unit(benchmark::kMillisecond);

void BM_NewsPagingThroughBlocks(benchmark::State& state) {
    const NewsWire::Bytes& reply = Reply(10000);
    SNewsgroupEntry group = NewGroup();
    LoadNewsMessages(&group, reply.data(), u32(reply.size()));
    SMessageStack* list = group.messages;
    SImagePort* port = UImage::New(kWidth, kHeight);
    const u32 pages = list->contentHeight / kHeight;
    // For the reference: the texts each page shows, found before it is timed.
    std::vector<std::vector<SEditText*>> shown(pages);
    for (u32 page = 0; page < pages; ++page) {
        const i32 top = i32(page * kHeight), bottom = top + kHeight;
        for (u32 i = 0; i < list->count; ++i) {
            const i32 blockTop = GetStackBlockTop(list, i);
            if (blockTop >= bottom) break;
            if (blockTop + list->entries[i].height <= top) continue;
            shown[page].push_back(list->entries[i].header);
            shown[page].push_back(list->entries[i].body);
        }
    }
    auto atPage = [&](u32 page) {
        UImage::SetOrigin(port, 0, -i32(page * kHeight));
        const SRect all = {0, i32(page * kHeight), kWidth, i32(page * kHeight) + kHeight};
        UImage::SetClip(port, &all);
        return all;
    };
    BenchRatio::Measure(
        state,
        [&] {
            for (u32 page = 0; page < pages; page += 50) {
                const SRect update = atPage(page);
                DrawMessageStack(list, port, &update);
            }
        },
        [&] {
            for (u32 page = 0; page < pages; page += 50) {
                atPage(page);
                for (SEditText* e : shown[page]) UEditText::Draw(e, port);
            }
        });
    state.counters["pages"] = (pages + 49) / 50;
    UImage::Dispose(&port);
    FreeMessageStack(&group.messages);
}
BENCHMARK(BM_NewsPagingThroughBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
