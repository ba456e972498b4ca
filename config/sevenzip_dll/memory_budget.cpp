#include "config/sevenzip_dll/memory_budget.h"

#include <algorithm>
#include <optional>
#include <string>

namespace sevenzip {
namespace {

// A size as 7-Zip prints it: a power of two as its exponent ("24"), anything else with a unit
// ("1536m", "96k", "3g", "100b").
std::optional<UInt64> ParseSize(std::u16string_view text) {
  UInt64 value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > (1ull << 40)) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  if (i == text.size()) return value < 64 ? std::optional<UInt64>(1ull << value) : std::nullopt;
  if (i + 1 != text.size()) return std::nullopt;
  switch (text[i]) {
    case u'b': return value;
    case u'k': return value << 10;
    case u'm': return value << 20;
    case u'g': return value << 30;
    default: return std::nullopt;
  }
}

bool CoderFits(std::u16string_view coder, UInt64 declaredOutput, UInt64 packedBytes) {
  const size_t colon = coder.find(u':');
  const std::u16string_view name = coder.substr(0, colon);
  std::u16string_view params = colon == std::u16string_view::npos ? std::u16string_view() : coder.substr(colon + 1);
  CoderKind kind = CoderKind::kOther;
  if (name == u"LZMA" || name == u"LZMA2") kind = CoderKind::kDictionary;
  if (name == u"PPMD") kind = CoderKind::kModel;
  if (kind == CoderKind::kOther) return true;
  while (!params.empty()) {
    const size_t next = params.find(u':');
    std::u16string_view param = params.substr(0, next);
    params = next == std::u16string_view::npos ? std::u16string_view() : params.substr(next + 1);
    if (kind == CoderKind::kModel) {
      if (param.substr(0, 3) != u"mem") continue;
      param.remove_prefix(3);
    } else if (param.empty() || param[0] < u'0' || param[0] > u'9') {
      continue;
    }
    const std::optional<UInt64> size = ParseSize(param);
    // A size this layer cannot read is taken as too large: the engine would trust it.
    if (!size || *size > AllowedWorkingMemory(kind, declaredOutput, packedBytes)) return false;
  }
  return true;
}

}  // namespace

UInt64 AllowedWorkingMemory(CoderKind kind, UInt64 declaredOutput, UInt64 packedBytes) {
  if (kind == CoderKind::kOther) return kMaxWorkingMemory;
  const UInt64 output = std::min(declaredOutput, std::min(packedBytes, kMaxWorkingMemory) * kMaxExpansion);
  // A dictionary need not exceed the output (7-Zip rounds it up to at most twice); a PPMd model
  // grows by some units per byte, and 7-Zip sizes it at up to 16 times the input.
  const UInt64 factor = kind == CoderKind::kDictionary ? 4 : 32;
  return std::clamp(output * factor, kFreeWorkingMemory, kMaxWorkingMemory);
}

bool MethodsFitBudget(std::u16string_view methods, UInt64 declaredOutput, UInt64 packedBytes) {
  while (!methods.empty()) {
    const size_t space = methods.find(u' ');
    if (!CoderFits(methods.substr(0, space), declaredOutput, packedBytes)) return false;
    if (space == std::u16string_view::npos) break;
    methods.remove_prefix(space + 1);
  }
  return true;
}

}  // namespace sevenzip
