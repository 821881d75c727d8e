#include "platform/win32/beep.h"

#include "platform/win32/errors.h"
#include "platform/win32/ticks.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <mutex>
#include <numbers>
#include <vector>

namespace {

constexpr DWORD lowest_freq = 37;
constexpr DWORD highest_freq = 32767;
constexpr unsigned sample_rate = 48000;
constexpr unsigned ramp_samples = sample_rate / 200; // 5 ms in and out, so the tone does not click

std::mutex sink_guard;
tvx::win32::beep_sink& installed_sink() {
    static auto* sink = new tvx::win32::beep_sink;
    return *sink;
}

// ALSA reports a missing card on standard error by default; a machine without sound is not an error.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

std::vector<short> tone(DWORD freq, DWORD duration) {
    const std::size_t n = std::size_t(sample_rate) * duration / 1000;
    std::vector<short> samples(n);
    const double step = 2 * std::numbers::pi * double(freq) / sample_rate;
    for (std::size_t i = 0; i < n; ++i) {
        double gain = 1.0;
        if (i < ramp_samples) gain = double(i) / ramp_samples;
        if (n - i < ramp_samples) gain = std::min(gain, double(n - i) / ramp_samples);
        samples[i] = short(std::lround(0.3 * 32767 * gain * std::sin(step * double(i))));
    }
    return samples;
}

// False when there is no device to play on, or it failed before the tone was out.
bool play(DWORD freq, DWORD duration) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(quiet_alsa); });
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    bool played = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                     sample_rate, 1, 100000) >= 0;
    const std::vector<short> samples = tone(freq, duration);
    std::size_t done = 0;
    while (played && done < samples.size()) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
        if (n < 0) n = snd_pcm_recover(pcm, int(n), 1);
        if (n < 0)
            played = false;
        else
            done += std::size_t(n);
    }
    if (played) snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return played;
}

} // namespace

BOOL Beep(DWORD freq, DWORD duration) {
    if (freq < lowest_freq || freq > highest_freq) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tvx::win32::beep_sink sink;
    {
        std::lock_guard lock(sink_guard);
        sink = installed_sink();
    }
    if (sink) {
        sink(freq, duration);
        return TRUE;
    }
    const ULONGLONG start = GetTickCount64();
    if (!play(freq, duration)) {
        // The caller counts on the time passing, sound or not.
        const ULONGLONG spent = GetTickCount64() - start;
        if (spent < duration) Sleep(DWORD(duration - spent));
    }
    return TRUE;
}

namespace tvx::win32 {

void set_beep_sink(beep_sink sink) {
    std::lock_guard lock(sink_guard);
    installed_sink() = std::move(sink);
}

} // namespace tvx::win32
