/*
 * Holds the warehouse tab's choices and the figures derived from them, and keeps them current.
 * Each selection method changes the mode, the custom range, the top tab or the lock, then either
 * starts a load or recomputes in place, and announces the result on changes(). load reads rows for
 * the query range through a fresh HistoryReads. recompute turns the stored rows into buckets, tag
 * bars and top entries. A shared LoadGuard lets a load that ends after a newer one, or after
 * destruction, drop its result. Figures use the clock as read at the last recompute, not at
 * display time.
 */
#include "app/features/history/core/history_state.h"

#include "app/base/log.h"
#include "app/features/history/core/history_buckets.h"
#include "app/features/history/core/history_load.h"
#include "app/features/history/core/history_reads.h"
#include "app/features/history/core/history_texts.h"

namespace kelvara {

HistoryState::HistoryState(const Clock& clock, ReadsSource reads, bool demoMode)
    : _clock(clock), _reads(std::move(reads)), _mode(demoMode ? RangeMode::week : RangeMode::day) {}

// Running loads hold their own copy of the guard, so after the state is gone they still read this
// flag and return without touching members.
HistoryState::~HistoryState() { _guard->alive = false; }

void HistoryState::start() { detach(load(), "history load"); }

Task<void> HistoryState::load() {
  // The guard is copied into the coroutine frame so it outlives `this`; after any suspension only
  // this copy may be checked before members are used.
  const std::shared_ptr<LoadGuard> guard = _guard;
  // Each start takes the next number, and a load stores its rows only while its number is still
  // the latest. For example, if loads 3 and 4 overlap, only load 4's rows are kept, whichever
  // finishes first.
  const uint64_t generation = ++guard->latest;
  _loading = true;
  _changes.emit();
  if (!guard->alive) co_return;  // a listener dropped the state
  std::shared_ptr<HistoryReads> reads = _reads();
  // The range is fixed when the load starts; a mode change during the await starts another load
  // with its own range.
  const InstantRange range = queryRange();
  HistoryRows rows;
  try {
    rows = co_await loadHistoryRows(std::move(reads), range);
  } catch (...) {
    debugLog("History load failed: " + describeCurrentException());
    co_return;
  }
  if (!guard->alive || generation != guard->latest) co_return;
  _rows = std::move(rows);
  _loading = false;
  // Recompute runs before the emit so listeners read figures that match the new rows.
  recompute();
  _changes.emit();
}

void HistoryState::selectMode(RangeMode mode) {
  if (mode == _mode) return;
  _mode = mode;
  // Bucket starts from the old mode mean nothing in the new one.
  _lockedBucketStart.reset();
  if (mode == RangeMode::custom) {
    // The custom mode waits for a pick, so no load starts here and the earlier rows stay.
    _customRange.reset();
    _changes.emit();
    return;
  }
  // The load announces the new mode together with its start.
  detach(load(), "history load");
}

Task<void> HistoryState::pickCustomRange(CustomRange range) {
  _customRange = std::move(range);
  co_await load();  // announces the range together with the load's start
}

void HistoryState::clearCustomRange() {
  _customRange.reset();
  _changes.emit();
}

void HistoryState::selectTopTab(TopTab tab) {
  if (tab == _topTab) return;
  _topTab = tab;
  _changes.emit();
}

void HistoryState::onBucketTap(int index) {
  // A tap may come from a view drawn before the buckets changed, hence the bounds check.
  if (index < 0 || index >= static_cast<int>(_buckets.size())) return;
  const Instant start = _buckets[static_cast<size_t>(index)].start;
  // The lock is kept by start instant rather than index, so it can survive a recompute. A tap on
  // the already locked bucket unlocks it.
  const bool wasLocked = _lockedBucketStart == start;
  if (wasLocked) {
    _lockedBucketStart.reset();
  } else {
    _lockedBucketStart = start;
  }
  // No reload: the lock only changes the period, and the figures are recomputed from the rows
  // already loaded.
  recompute();
  _changes.emit();
}

void HistoryState::recompute() {
  const Instant now = _clock.now();
  _buckets = computePeriodBuckets(_mode, _customRange, _rows, now);
  // The period follows the lock, which is looked up among the buckets just made.
  const auto index = kelvara::lockedBucketIndex(_buckets, _lockedBucketStart);
  const Bucket* locked = index ? &_buckets[static_cast<size_t>(*index)] : nullptr;
  const InstantRange period = kelvara::currentPeriodRange(_mode, _customRange, locked, now);
  // Buckets, tag bars and top entries are replaced in one pass from the same rows and the same
  // clock reading.
  auto rankings = computePeriodRankings(_rows, period);
  _tagBars = std::move(rankings.tagBars);
  _topPotatoes = std::move(rankings.topPotatoes);
}

std::optional<int> HistoryState::lockedBucketIndex() const {
  return kelvara::lockedBucketIndex(_buckets, _lockedBucketStart);
}

const Bucket* HistoryState::lockedBucket() const {
  const auto index = lockedBucketIndex();
  return index ? &_buckets[static_cast<size_t>(*index)] : nullptr;
}

// The clock is read at each call, so this can differ from the range the last load used if time has
// moved on since.
InstantRange HistoryState::queryRange() const { return kelvara::queryRange(_mode, _customRange, _clock.now()); }

InstantRange HistoryState::currentPeriodRange() const {
  return kelvara::currentPeriodRange(_mode, _customRange, lockedBucket(), _clock.now());
}

std::optional<int> HistoryState::xLabelStride() const { return xLabelStrideForCustom(_mode, _customRange); }

std::vector<double> HistoryState::dailyAverages() const { return kelvara::dailyAverages(_buckets, _clock.now()); }

std::string HistoryState::periodLabel(const AppLocalizations& strings) const {
  return kelvara::periodLabel(strings, _mode);
}

std::optional<std::string> HistoryState::periodRangeSuffix(const AppLocalizations& strings) const {
  return kelvara::periodRangeSuffix(strings, _mode, lockedBucket(), _clock.now());
}

std::string HistoryState::periodDisplayLabel(const AppLocalizations& strings) const {
  return kelvara::periodDisplayLabel(strings, _mode, _customRange, _clock.now());
}

std::string HistoryState::bucketDisplayLabel(const AppLocalizations& strings, const Bucket& bucket) const {
  return kelvara::bucketDisplayLabel(strings, _mode, bucket);
}

}  // namespace kelvara
