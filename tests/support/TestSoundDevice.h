#pragma once
// A sound device for test programs, installed through USound::SetDeviceHooks for the life of one
// object: one output and one input device, players that record what they are given (device,
// format, volume, samples) and recorders that hand out the bytes the test feeds them. Nothing runs
// by itself: the test says when queued sound has finished (FinishPlaying) and when a recorder has
// captured a buffer (DeliverRecorded); the callbacks then run as the loop would run them.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UString.h"
#include "platform/USound.h"

namespace ZqwTestSound {

constexpr u32 kOutputDevice = 1;
constexpr u32 kInputDevice = 2;

// One player, from NewPlayer to DisposePlayer.
struct Played {
    u32 device = 0, channels = 0, rate = 0, bits = 0;
    u32 volume = 0x1000;
    std::vector<u8> samples;       // everything queued, in order
    u32 unplayed = 0;              // queued bytes not yet finished
    bool disposed = false;
    SoundPlayerProc callback = nullptr;
    void* context = nullptr;
};

struct Recorded {
    u32 device = 0, rate = 0, channels = 0, latency = 0, bits = 0;
    bool started = false, disposed = false;
    std::vector<u8> buffer;        // the buffer the last callback announced
    SoundRecorderProc callback = nullptr;
    void* context = nullptr;
};

class Device {
public:
    Device() {
        Current() = this;
        static const SSoundDeviceHooks hooks = {
            &Outputs,      &Inputs,        &NewPlayer,   &DisposePlayer, &QueuePlayerData, &SetPlayerVolume,
            &GetPlayerVolume, &IsPlaying,  &NewRecorder, &DisposeRecorder, &StartRecorder, &ReadRecorder,
        };
        USound::SetDeviceHooks(&hooks);
    }
    ~Device() {
        USound::SetDeviceHooks(nullptr);
        Current() = nullptr;
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Every player made so far, in order (disposed ones stay, marked).
    std::vector<std::unique_ptr<Played>> players;
    std::vector<std::unique_ptr<Recorded>> recorders;
    std::vector<u8> feed;          // what recorders capture next, from the front
    bool refuseNext = false;       // the next NewPlayer or NewRecorder fails as a busy device would

    // The bytes recorders capture: a file's whole contents (false when it cannot be read).
    bool FeedFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        feed.insert(feed.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
    // Each live, started recorder captures up to `bytes` of the feed and its callback runs; the
    // number of recorders called.
    u32 DeliverRecorded(u32 bytes) {
        u32 called = 0;
        for (size_t i = 0; i < recorders.size(); ++i) {
            Recorded* r = recorders[i].get();
            if (r->disposed || !r->started || feed.empty()) continue;
            const size_t n = std::min<size_t>(bytes, feed.size());
            r->buffer.assign(feed.begin(), feed.begin() + long(n));
            feed.erase(feed.begin(), feed.begin() + long(n));
            ++called;
            UError::RunCaught([&] { r->callback(r->context, Handle(r)); });
        }
        return called;
    }
    // Every live player with queued sound has played it all, and its callback runs (a callback
    // may queue more or dispose the player); the number of players called.
    u32 FinishPlaying() {
        u32 called = 0;
        for (size_t i = 0; i < players.size(); ++i) {
            Played* p = players[i].get();
            if (p->disposed || p->unplayed == 0) continue;
            p->unplayed = 0;
            ++called;
            if (p->callback) UError::RunCaught([&] { p->callback(p->context, Handle(p)); });
        }
        return called;
    }
    u32 LivePlayers() const {
        u32 n = 0;
        for (const auto& p : players) n += !p->disposed;
        return n;
    }
    static Played* Of(SSoundPlayer* player) { return reinterpret_cast<Played*>(player); }
    static Recorded* Of(SSoundRecorder* recorder) { return reinterpret_cast<Recorded*>(recorder); }

private:
    static Device*& Current() {
        static Device* current = nullptr;
        return current;
    }
    static SSoundPlayer* Handle(Played* p) { return reinterpret_cast<SSoundPlayer*>(p); }
    static SSoundRecorder* Handle(Recorded* r) { return reinterpret_cast<SSoundRecorder*>(r); }
    static const SSoundDevice* List(u32 id, const char* name, u32* count) {
        static SSoundDevice devices[2];
        SSoundDevice& d = devices[id == kOutputDevice ? 0 : 1];
        d.id = id;
        UString::FromCString(&d.name, name, 255);
        *count = 1;
        return &d;
    }
    static const SSoundDevice* Outputs(u32* count) { return List(kOutputDevice, "Test Output", count); }
    static const SSoundDevice* Inputs(u32* count) { return List(kInputDevice, "Test Input", count); }
    static bool Refused() {
        const bool refuse = Current()->refuseNext;
        Current()->refuseNext = false;
        return refuse;
    }

    static SSoundPlayer* NewPlayer(SoundPlayerProc callback, void* context, u32 device, u32 channels, u32 rate,
                                   u32 bits) {
        if (Refused()) return nullptr;
        auto p = std::make_unique<Played>();
        p->device = device, p->channels = channels, p->rate = rate, p->bits = bits;
        p->callback = callback, p->context = context;
        Current()->players.push_back(std::move(p));
        return Handle(Current()->players.back().get());
    }
    static void DisposePlayer(SSoundPlayer* player) { Of(player)->disposed = true; }
    static void QueuePlayerData(SSoundPlayer* player, const void* data, u32 length) {
        Played* p = Of(player);
        const u8* b = static_cast<const u8*>(data);
        p->samples.insert(p->samples.end(), b, b + length);
        p->unplayed += length;
    }
    static void SetPlayerVolume(SSoundPlayer* player, u32 volume) { Of(player)->volume = volume; }
    static u32 GetPlayerVolume(SSoundPlayer* player) { return Of(player)->volume; }
    static bool IsPlaying(SSoundPlayer* player) { return !Of(player)->disposed && Of(player)->unplayed; }

    static SSoundRecorder* NewRecorder(SoundRecorderProc callback, void* context, u32 device, u32 rate, u32 channels,
                                       u32 latency, u32 bits) {
        if (Refused()) return nullptr;
        auto r = std::make_unique<Recorded>();
        r->device = device, r->rate = rate, r->channels = channels, r->latency = latency, r->bits = bits;
        r->callback = callback, r->context = context;
        Current()->recorders.push_back(std::move(r));
        return Handle(Current()->recorders.back().get());
    }
    static void DisposeRecorder(SSoundRecorder* recorder) {
        Of(recorder)->disposed = true;
        Of(recorder)->buffer.clear();
    }
    static void StartRecorder(SSoundRecorder* recorder) { Of(recorder)->started = true; }
    static void* ReadRecorder(SSoundRecorder* recorder, u32* length) {
        Recorded* r = Of(recorder);
        *length = u32(r->buffer.size());
        return r->buffer.empty() ? nullptr : r->buffer.data();
    }
};

}  // namespace ZqwTestSound
