#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/event_stream.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/features/history/core/history_periods.h"
#include "app/features/history/core/history_rankings.h"
#include "app/features/history/core/history_rows.h"

namespace kelvara {

class AppLocalizations;
class HistoryReads;

// Everything the warehouse tab shows: the top tab, the period mode, the custom range, the
// locked bucket, the rows of the last load and the figures derived from them. It does not
// watch the store: it reads once per load. Made when the tab is shown, dropped when the user
// leaves it. Main thread only; every change is announced on changes().
class HistoryState {
 public:
  using ReadsSource = std::function<std::shared_ptr<HistoryReads>()>;

  // `reads` is asked once per load; `demoMode` starts the tab in the week mode.
  HistoryState(const Clock& clock, ReadsSource reads, bool demoMode);
  ~HistoryState();
  HistoryState(const HistoryState&) = delete;
  HistoryState& operator=(const HistoryState&) = delete;

  // Starts the first load without waiting for it.
  void start();
  // Reads the rows of the query range and recomputes. Only the latest-started load stores its
  // rows; one overtaken by another, or ending after the state was dropped, changes nothing.
  // A failed read is logged: `loading` stays set and the earlier rows and figures stay.
  Task<void> load();

  // A mode tab was chosen. The custom mode clears its range and the lock and waits for a
  // pick; any other mode clears the lock and loads.
  void selectMode(RangeMode mode);
  // A range was picked: it is stored (the lock stays) and loaded.
  Task<void> pickCustomRange(CustomRange range);
  // The range bar's pick action: back to the grain picker; the loaded rows stay.
  void clearCustomRange();
  void selectTopTab(TopTab tab);
  // Locks the bucket, or unlocks it when it was the locked one; an index outside the
  // buckets is ignored.
  void onBucketTap(int index);

  TopTab topTab() const { return _topTab; }
  RangeMode mode() const { return _mode; }
  const std::optional<CustomRange>& customRange() const { return _customRange; }
  std::optional<Instant> lockedBucketStart() const { return _lockedBucketStart; }
  bool loading() const { return _loading; }
  const HistoryRows& rows() const { return _rows; }
  const std::vector<Bucket>& buckets() const { return _buckets; }
  const std::vector<TagBar>& tagBars() const { return _tagBars; }
  const std::vector<RankRow>& topPotatoes() const { return _topPotatoes; }

  std::optional<int> lockedBucketIndex() const;
  const Bucket* lockedBucket() const;
  // Both read the clock at each call.
  InstantRange queryRange() const;
  InstantRange currentPeriodRange() const;
  std::optional<int> xLabelStride() const;
  std::vector<double> dailyAverages() const;

  std::string periodLabel(const AppLocalizations& strings) const;
  std::optional<std::string> periodRangeSuffix(const AppLocalizations& strings) const;
  std::string periodDisplayLabel(const AppLocalizations& strings) const;
  std::string bucketDisplayLabel(const AppLocalizations& strings, const Bucket& bucket) const;

  EventStream<>& changes() { return _changes; }

 private:
  // Shared with running loads, which may outlive the state.
  struct LoadGuard {
    bool alive = true;
    uint64_t latest = 0;
  };

  void recompute();

  const Clock& _clock;
  ReadsSource _reads;
  TopTab _topTab = TopTab::warehouse;
  RangeMode _mode;
  std::optional<CustomRange> _customRange;
  std::optional<Instant> _lockedBucketStart;
  HistoryRows _rows;
  bool _loading = true;
  std::vector<Bucket> _buckets;
  std::vector<TagBar> _tagBars;
  std::vector<RankRow> _topPotatoes;
  std::shared_ptr<LoadGuard> _guard = std::make_shared<LoadGuard>();
  EventStream<> _changes;
};

}  // namespace kelvara
