// Per-block computation of the modulation map and the hand-off of its two blocks.
#include "engine/ModMapPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "elements/PanelState.h"
#include "engine/TimbreVoiceGroup.h"

namespace {

// Falls back to index 0 for anything outside 0..count-1, so that the narrowing to a byte in
// setSlot can't wrap a bad value into a valid one: 300 would become 44, but is caught here and
// stored as 0.
int inTable(int value, int count) {
    return value >= 0 && value < count ? value : 0;
}

bool isFade(int function) {
    // A range test: it holds as long as the fade functions sit together in the enum, with FadeA
    // first and FadeAR last. A fade added outside that range would never get its note edges.
    return function >= modIndex(ModMapFunction::FadeA) &&
           function <= modIndex(ModMapFunction::FadeAR);
}

// Note edges move the fade direction of a slot and may restart its levels.
void applyFadeEdges(int function, bool noteOn, bool noteOff, float& direction, float& level0,
                    float& level1) {
    using F = ModMapFunction;
    // Both sides' levels restart together, whichever side the slot really shapes.
    const auto restart = [&](float level) { level0 = level1 = level; };
    // Note-on is handled before note-off, so when both edges fall in one block the off decides the
    // direction while the restarted level stays. FadeR with both ends at level 1 and direction -1.
    switch (static_cast<F>(function)) {
        case F::FadeA:
            if (noteOn) direction = 1.0f, restart(0.0f);
            if (noteOff) direction = 0.0f;
            break;
        case F::FadeD:
            if (noteOn) direction = -1.0f, restart(1.0f);
            if (noteOff) direction = 0.0f;
            break;
        case F::FadeR:
            if (noteOn) direction = 0.0f, restart(1.0f);
            if (noteOff) direction = -1.0f;
            break;
        // No restart here: a new note fades up from whatever level the last one left, and a
        // release turns it round from there.
        case F::FadeAR:
            if (noteOn) direction = 1.0f;
            if (noteOff) direction = -1.0f;
            break;
        default:
            break;
    }
}

// The function of two inputs that a dest-side slot applies, over a block's frames.
void combineRow(int function, const float* i, const float* j, float* out) {
    // Writes each frame of out for whichever function is chosen. The caller passes an
    // uninitialised row, which is why the default case must still fill it with zeros.
    const auto each = [&](auto f) {
        for (int k = 0; k < FRAMES_PER_PERIOD; ++k) out[k] = f(i[k], j[k]);
    };
    using F = ModMapFunction;
    switch (static_cast<F>(function)) {
        case F::Max:
            each([](float x, float y) { return std::max(x, y); });
            break;
        case F::Min:
            each([](float x, float y) { return std::min(x, y); });
            break;
        case F::Sum:
            each([](float x, float y) { return x + y; });
            break;
        case F::Diff:
            each([](float x, float y) { return x - y; });
            break;
        case F::Multiply:
            each([](float x, float y) { return x * y; });
            break;
        default:
            each([](float, float) { return 0.0f; });
            break;
    }
}

// out += g x i x (d + a x j), frame by frame. The rows never overlap (destinations and sources
// are separate rows of the block, shaped rows are local), which lets the loop run four frames
// at a time with the same arithmetic per frame.
void accumulateRow(float* __restrict out, const float* __restrict i, const float* __restrict j,
                   float g, float d, float a) {
    // With g = 1, d = 0.5, a = 0.25 and a controller at 1, a source of 0.8 adds 0.8 x 0.75 = 0.6.
    // A controller at 0 leaves just the depth, adding 0.4.
    for (int k = 0; k < FRAMES_PER_PERIOD; ++k) out[k] += g * i[k] * (d + a * j[k]);
}

}  // namespace

// One slot's constants for this block.
struct ModMapPool::SlotRun {
    int timbre;
    int slot;
    int sourceRow;  // -1: reads the zero row
    int controllerRow;
    int destRow;
    int function;
    int functionDest;
    // 0 for a slot silenced by mute or by another slot's solo; the slot is still run.
    float gain;
    float depth;
    float amount;
    ModMapShaper sourceShaper;
    ModMapShaper controllerShaper;
};

ModMapPool::ModMapPool(const ModMapLinks& links)
    : panel_(links.panel), groups_{&links.groupA, &links.groupB}, curves_(links.curves) {
    // The groups reach their slot table and the destination knobs through the map they belong to.
    for (std::size_t t = 0; t < 2; ++t) {
        // The groups keep raw pointers to this map and into its slotTables_, so the map has to
        // stay at one address for as long as they use them.
        groups_[t]->modMapPool_ = this;
        groups_[t]->modMapSlots_ = &slotTables_[t];
    }
    // Names are resolved once here, so that destinationKnob is a plain array read later.
    // Destinations without a restore knob keep null.
    for (int d = 0; d < MOD_DEST_ROWS; ++d) {
        const char* name = modDestRestoreKnob(static_cast<ModMapDest>(d));
        destinationKnobs_[static_cast<std::size_t>(d)] =
            name != nullptr ? panel_.element(name) : nullptr;
    }
}

BaseElement* ModMapPool::destinationKnob(int destination) const {
    if (destination < 0 || destination >= MOD_DEST_ROWS) return nullptr;
    return destinationKnobs_[static_cast<std::size_t>(destination)];
}

void ModMapPool::processBlock(ModBlock& block) {
    // Slots add into these rows, so last period's sums have to go first. Both timbres must run
    // before the triggers are cleared, since each reads its own edges from the block; left set,
    // the edges would restart the fades again in the next block.
    for (auto& rows : block.destinations) rows.fill(0.0f);
    process(block, 0);
    process(block, 1);
    block.clearTriggers();
}

void ModMapPool::process(ModBlock& b, int timbre) {
    timbre = timbre == 1 ? 1 : 0;
    const ModMapSlotTable& table = slotTables_[static_cast<std::size_t>(timbre)];
    constexpr auto relaxed = std::memory_order_relaxed;
    // Loaded once, so all 16 slots of this pass are judged by the same solo state.
    const unsigned soloMask = table.soloMask_.load(relaxed);
    for (int n = 0; n < MOD_MAP_SLOTS; ++n) {
        const ModMapSlot& s = table.slots_[static_cast<std::size_t>(n)];
        // Bytes written by the apply pass: anything outside a table reads as none.
        const int destRow = s.destRow_.load(relaxed);
        // Row 0 is not skipped: a slot without a destination still runs and adds into that row.
        if (destRow >= MOD_DEST_ROWS) continue;
        const int sourceRowByte = s.sourceRow_.load(relaxed);
        const int controllerRowByte = s.controllerRow_.load(relaxed);
        const int sourceRow = sourceRowByte < MOD_SOURCE_ROWS ? sourceRowByte : 0;
        const int controllerRow = controllerRowByte < MOD_SOURCE_ROWS ? controllerRowByte : 0;
        const int function = s.function_.load(relaxed);
        const bool soloed = (soloMask >> n) & 1u;
        // With soloMask 0b0100 only slot 2 passes, and only if it isn't muted: mute wins over
        // solo. An empty mask lets every unmuted slot through.
        const bool open = s.mute_.load(relaxed) == 0 && (soloMask == 0 || soloed);
        const float c = modMapStoredAmount(s.functionParameter_.load(relaxed));
        // A closed slot gets gain 0 instead of being skipped, so its fade direction and levels
        // keep following the note edges and are right when it opens again. Both shapers share the
        // function and its parameter but take the bipolar flag from their own row.
        const SlotRun run{timbre,
                          n,
                          sourceRow,
                          controllerRow,
                          destRow,
                          function,
                          s.functionDest_.load(relaxed),
                          open ? modMapKeyboardGain(sourceRow, destRow) : 0.0f,
                          modMapStoredAmount(s.depth_.load(relaxed)),
                          modMapStoredAmount(s.controllerAmount_.load(relaxed)),
                          ModMapShaper(function, modMapRowIsBipolar(sourceRow), c, curves_),
                          ModMapShaper(function, modMapRowIsBipolar(controllerRow), c, curves_)};
        // Global destinations run once per timbre on voice 0's rows, whichever timbre owns voice
        // 0, and follow the timbre's edges, not a voice's. Both timbres can therefore add into the
        // same row, and each needs its own fade direction.
        if (modMapDestIsGlobal(destRow)) {
            runSlot(
                b, run, 0,
                globalFadeDirection_[static_cast<std::size_t>(timbre)][static_cast<std::size_t>(n)],
                b.timbreStart[static_cast<std::size_t>(timbre)] != 0,
                b.timbreRelease[static_cast<std::size_t>(timbre)] != 0);
            continue;
        }
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            const auto vi = static_cast<std::size_t>(v);
            // A voice marked -1 matches neither timbre, so its destination rows stay at zero apart
            // from voice 0's global ones.
            if (b.voiceTimbre[vi] != timbre) continue;
            runSlot(b, run, v, fadeDirection_[vi][static_cast<std::size_t>(n)],
                    b.voiceStart[vi] != 0, b.voiceRelease[vi] != 0);
        }
    }
}

void ModMapPool::runSlot(ModBlock& b, const SlotRun& run, int voice, float& fadeDirection,
                         bool noteOn, bool noteOff) {
    const auto vi = static_cast<std::size_t>(voice);
    const auto ni = static_cast<std::size_t>(run.slot);
    // Indexed by timbre, side, voice and slot. A global slot uses voice 0's entries; since a slot
    // has one destination per block, it can't clash there with a per-voice run of the same slot.
    auto& states = shapeStates_[static_cast<std::size_t>(run.timbre)];
    float& sourceState = states[0][vi][ni];
    float& controllerState = states[1][vi][ni];
    // Must come before the shaping below, so that a note's new direction and level already count
    // from this block's first frame.
    if (isFade(run.function)) {
        applyFadeEdges(run.function, noteOn, noteOff, fadeDirection, sourceState, controllerState);
    }
    // Row 0 means none and reads the map's own zeros, not row 0 of the block.
    const float* in =
        run.sourceRow == 0 ? zeroRow_.data() : b.sourceRow(voice, run.sourceRow).data();
    const float* ctl =
        run.controllerRow == 0 ? zeroRow_.data() : b.sourceRow(voice, run.controllerRow).data();
    float* out = b.destinationRow(voice, run.destRow).data();
    const float g = run.gain;
    const float d = run.depth;
    const float a = run.amount;
    const float dir = fadeDirection;
    // Y = G x I x (d + a x J), with I or J (or both) shaped first.
    const auto add = [&](const float* i, const float* j) { accumulateRow(out, i, j, g, d, a); };
    // Left uninitialised: each case fills a row before reading it.
    std::array<float, FRAMES_PER_PERIOD> shapedIn;
    std::array<float, FRAMES_PER_PERIOD> shapedCtl;
    using FD = ModMapFunctionDest;
    switch (static_cast<FD>(run.functionDest)) {
        case FD::None:
            add(in, ctl);
            break;
        case FD::Source:
            run.sourceShaper.shapeRow(sourceState, in, shapedIn.data(), dir);
            add(shapedIn.data(), ctl);
            break;
        case FD::Controller:
            run.controllerShaper.shapeRow(controllerState, ctl, shapedCtl.data(), dir);
            add(in, shapedCtl.data());
            break;
        case FD::Both:
            run.sourceShaper.shapeRow(sourceState, in, shapedIn.data(), dir);
            run.controllerShaper.shapeRow(controllerState, ctl, shapedCtl.data(), dir);
            add(shapedIn.data(), shapedCtl.data());
            break;
        // The two inputs are combined into one signal scaled by depth and gain; the controller
        // amount plays no part. Multiply with inputs 0.5 and 0.4 at depth 1 and gain 1 adds 0.2.
        case FD::Dest:
            combineRow(run.function, in, ctl, shapedIn.data());
            for (int k = 0; k < FRAMES_PER_PERIOD; ++k) out[k] += d * g * shapedIn[k];
            break;
        default:
            break;
    }
}

void ModMapPool::setSlot(int timbre, int slot, const ModMapSlotValues& values) {
    // A bad slot or timbre changes nothing. The check is needed before slotTable, which would take
    // any timbre other than 1 as A.
    if (slot < 0 || slot >= MOD_MAP_SLOTS || (timbre != 0 && timbre != 1)) return;
    ModMapSlot& s = slotTable(timbre).slots_[static_cast<std::size_t>(slot)];
    constexpr auto relaxed = std::memory_order_relaxed;
    // Resolved before the source and controller, because the row each of them reads depends on the
    // destination too.
    const int dest = inTable(values.dest, MOD_DEST_ROWS);
    const auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
    // Amounts are kept to four decimals: 0.123456 is stored as 0.1235.
    s.depth_.store(modMapStoredAmount(values.depth), relaxed);
    s.controllerAmount_.store(modMapStoredAmount(values.controllerAmount), relaxed);
    s.functionParameter_.store(modMapStoredAmount(values.functionParameter), relaxed);
    s.sourceRow_.store(
        byte(modMapSourceRow(inTable(values.source, MOD_SOURCE_COUNT), dest, slot, timbre)),
        relaxed);
    s.controllerRow_.store(
        byte(modMapSourceRow(inTable(values.controller, MOD_SOURCE_COUNT), dest, slot, timbre)),
        relaxed);
    s.function_.store(byte(inTable(values.function, MOD_FUNCTION_COUNT)), relaxed);
    s.functionDest_.store(byte(inTable(values.functionDest, MOD_FUNCTION_DEST_COUNT)), relaxed);
    s.destRow_.store(byte(dest), relaxed);
    s.mute_.store(values.mute ? 1 : 0, relaxed);
    // Goes through setSlotSolo because process looks only at the table's solo mask; storing the
    // slot's solo byte alone would have no effect on the sound.
    setSlotSolo(timbre, slot, values.solo);
}
