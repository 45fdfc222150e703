#pragma once
// Test fixture helper: catches what one of the program's loggers writes, at
// `level` and above, for as long as it lives, formatted with `pattern`.
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::testing {

class RecordCapture {
public:
    RecordCapture(spdlog::logger& logger, spdlog::level::level_enum level, const std::string& pattern,
                  std::size_t capacity)
        : logger_(logger), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(capacity)) {
        sink_->set_pattern(pattern);
        previous_level_ = logger_.level();
        logger_.sinks().push_back(sink_);
        logger_.set_level(level);
    }
    ~RecordCapture() {
        auto& sinks = logger_.sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        logger_.set_level(previous_level_);
    }
    RecordCapture(const RecordCapture&) = delete;
    RecordCapture& operator=(const RecordCapture&) = delete;

    // The records caught, oldest first, without their line ends.
    std::vector<std::string> lines() const {
        std::vector<std::string> lines = sink_->last_formatted();
        for (std::string& line : lines) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        }
        return lines;
    }

private:
    spdlog::logger& logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    spdlog::level::level_enum previous_level_;
};

}  // namespace tolvane::testing
