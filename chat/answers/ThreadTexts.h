#pragma once

// The words of the thread's rows and cards that no model gives them (their controls' labels and menu items), in
// one table.

namespace orvan::ThreadTexts {

inline constexpr const char* copyAnswer = "Copy answer";
inline constexpr const char* shareAnswer = "Share answer";
inline constexpr const char* regenerate = "Regenerate";
inline constexpr const char* copyReport = "Copy report";
inline constexpr const char* shareReport = "Share report";
inline constexpr const char* readReport = "Read the report";
inline constexpr const char* copy = "Copy";  // a prompt's menu

}  // namespace orvan::ThreadTexts
