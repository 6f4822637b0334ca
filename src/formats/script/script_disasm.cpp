// Disassembler and the reader of a set's tables.
#include <cstdio>
#include <cstring>

#include "formats/script/script_asm.h"
#include "platform/text/cp932.h"

namespace v4fmt {
namespace {

// The buffer is kScriptNameField + 1 bytes, and its size is passed along with the field length, so
// CopyNameField has room for the whole field plus one byte.
std::string NameField(const uint8_t* p) {
  char buf[kScriptNameField + 1];
  CopyNameField(p, kScriptNameField, buf, sizeof buf);
  return buf;
}

// Converts the CP932 text to UTF-8 and wraps it in quotes. A quote or backslash gets a backslash,
// a line feed becomes \n, and other bytes below 0x20 become \xHH with two uppercase digits (a tab
// gives \x09). Bytes at 0x80 and above pass unchanged, so UTF-8 sequences stay whole.
std::string Quote(const std::string& cp932) {
  std::string utf8 = plat::Cp932ToUtf8(cp932);
  std::string out = "\"";
  for (char ch : utf8) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// A switch prints by its name from the set when it has one, else by its number; both forms start
// with '$'.
std::string SwitchText(uint32_t s, const CompiledScriptSet* set) {
  if (set && s < set->switchNames.size() && !set->switchNames[s].empty())
    return "$" + plat::Cp932ToUtf8(set->switchNames[s]);
  return "$" + std::to_string(s);
}

// A label prints as *name when named; otherwise it prints as a bare number without the '*'.
std::string LabelText(uint32_t n, const CompiledScriptSet* set) {
  if (set && n < set->labelNames.size() && !set->labelNames[n].empty())
    return "*" + plat::Cp932ToUtf8(set->labelNames[n]);
  return std::to_string(n);
}

// Searches linearly for the first named label at this byte offset. An offset that no named label
// marks prints as its number.
std::string OffsetText(uint32_t off, const CompiledScriptSet* set) {
  if (set) {
    for (size_t i = 0; i < set->labelOffsets.size(); ++i) {
      if (set->labelOffsets[i] == off && i < set->labelNames.size() && !set->labelNames[i].empty())
        return "*" + plat::Cp932ToUtf8(set->labelNames[i]);
    }
  }
  return std::to_string(off);
}

std::string ValueText(const ScriptValue& v, const CompiledScriptSet* set) {
  switch (v.kind) {
    case kValImm:
      return std::to_string(v.imm);
    case kValSwitch:
      return SwitchText(v.sw, set);
    case kValCall:
      // A call prints as {func:arg}, with the argument converted from CP932.
      return "{" + std::to_string(v.func) + ":" + plat::Cp932ToUtf8(v.arg) + "}";
    case kValEnd:
    case kValImm3:
      // These kinds have no source form, so they print as <kindN value>, which keeps the raw value
      // visible.
      return "<kind" + std::to_string(v.kind) + " " + std::to_string(v.imm) + ">";
    default:
      return "<kind" + std::to_string(v.kind) + ">";
  }
}

std::string OperatorText(const ScriptValue& v) {
  if (v.kind == kValImm) {
    switch (v.imm) {
      case kCondEq:
        return "==";
      case kCondNe:
        return "!=";
      case kCondGt:
        return ">";
      case kCondLt:
        return "<";
      case kCondGe:
        return ">=";
      case kCondLe:
        return "<=";
      case kCondAnd:
        return "&&";
      case kCondOr:
        return "||";
      default:
        break;
    }
  }
  char buf[32];
  // Any other operator prints its raw value in hex, so a condition with an unknown operator is
  // still shown.
  std::snprintf(buf, sizeof buf, "<op 0x%X>", static_cast<unsigned>(v.imm));
  return buf;
}

std::string CondText(const std::vector<ScriptValue>& cond, const CompiledScriptSet* set) {
  std::string out;
  for (size_t i = 0; i < cond.size(); ++i) {
    if (i) out += ' ';
    // Operands and operators alternate, with values at even positions and operators at odd ones.
    // So five entries read as, for example, "$1 == 3 && $2".
    out += (i % 2 == 0) ? ValueText(cond[i], set) : OperatorText(cond[i]);
  }
  return out;
}

// An image as the engine's zero-filled area holds it: bytes past a short file read as zero. Read in
// place, since the images are megabytes and a set is parsed once per load of the disassembler.
class AreaView {
 public:
  explicit AreaView(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint8_t Byte(size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  uint32_t Word(size_t at) const {
    uint8_t scratch[4];
    // Span may return scratch, which lives only for this call; Get32 reads it before the function
    // returns.
    return le::Get32(Span(at, sizeof scratch, scratch));
  }
  std::string Name(size_t at) const {
    uint8_t scratch[kScriptNameField];
    return NameField(Span(at, sizeof scratch, scratch));
  }

 private:
  // The n bytes at `at`, copied into scratch with zeros when the file ends inside them.
  const uint8_t* Span(size_t at, size_t n, uint8_t* scratch) const {
    // The test checks at <= size first and then compares n with size - at, so no sum can overflow.
    if (at <= bytes_.size() && n <= bytes_.size() - at) return bytes_.data() + at;
    std::memset(scratch, 0, n);
    // Only the part of the span inside the file is copied; the rest of scratch stays zero.
    if (at < bytes_.size()) std::memcpy(scratch, bytes_.data() + at, bytes_.size() - at);
    return scratch;
  }
  const std::vector<uint8_t>& bytes_;
};

}  // namespace

CompiledScriptSet ParseScriptSetImages(const std::array<std::vector<uint8_t>, kScriptFileCount>& in) {
  // Each table image is read as a zero-filled area, so a short or empty image reads as zeros
  // rather than failing.
  const AreaView sw(in[kFileSw]), swn(in[kFileSwn]), lb(in[kFileLb]), lbn(in[kFileLbn]), tko(in[kFileTko]),
      sfn(in[kFileSfn]), ev(in[kFileEv]), bl(in[kFileBl]);
  CompiledScriptSet s;
  // The bytecode is taken as it is; only the tables are decoded.
  s.bytecode = in[kFileSd];
  for (size_t i = 0; i < kSwitchCount; ++i) {
    s.switchInit[i] = static_cast<int32_t>(sw.Word(i * 4));
    s.switchNames[i] = swn.Name(i * kScriptNameField);
  }
  size_t labels = 0;
  for (size_t i = 0; i < kLabelCount; ++i) {
    // The label count is one past the last slot with a nonzero first name byte or a nonzero
    // offset. Unused slots before that slot are kept as empty entries, and trailing empty slots
    // are dropped.
    if (lbn.Byte(i * kLabelNameRecordSize) != 0 || lb.Word(i * 4) != 0) labels = i + 1;
  }
  for (size_t i = 0; i < labels; ++i) {
    s.labelOffsets.push_back(lb.Word(i * 4));
    s.labelNames.push_back(lbn.Name(i * kLabelNameRecordSize));
    // Each label record holds a name field followed by a comment field, and both are read as
    // names.
    s.labelComments.push_back(lbn.Name(i * kLabelNameRecordSize + kScriptNameField));
  }
  for (size_t m = 0; m < kMessageCount; ++m) {
    uint32_t off = tko.Word(m * 4);
    // A zero offset marks an unused message slot, which is left out of the map.
    if (off) s.messageOffsets[static_cast<uint32_t>(m)] = off;
  }
  size_t files = 0;
  for (size_t i = 0; i < kSourceFileCount; ++i) {
    // As with labels, the source file list ends at the last slot whose name starts with a nonzero
    // byte.
    if (sfn.Byte(i * kScriptNameField) != 0) files = i + 1;
  }
  for (size_t i = 0; i < files; ++i) s.sourceFiles.push_back(sfn.Name(i * kScriptNameField));
  for (size_t i = 0; i < kEventCount; ++i) {
    // The event's offset sits at byte 64 of its record, after the name; kNoEvent marks an empty
    // slot.
    uint32_t off = ev.Word(i * kEventRecordSize + 64);
    if (off != kNoEvent) s.events[static_cast<uint32_t>(i)] = {ev.Name(i * kEventRecordSize), off};
  }
  for (size_t i = 0; i < kBlockLabelCount; ++i) {
    // Block label records start after a kSignatureSize-byte lead. A record whose name starts with
    // a zero byte is skipped.
    const size_t rec = kSignatureSize + i * kBlockLabelRecordSize;
    if (bl.Byte(rec) != 0) s.blockLabels.emplace_back(bl.Name(rec), bl.Word(rec + 64));
  }
  return s;
}

std::string FormatScriptInstruction(const ScriptInstruction& ins, const CompiledScriptSet* set) {
  const AdvOpcodeInfo& info = GetAdvOpcodeInfo(ins.opcode);
  // An opcode without a name in the table prints as <opcode N>.
  std::string out = info.name[0] ? info.name : "<opcode " + std::to_string(ins.opcode) + ">";
  std::vector<std::string> parts;
  for (const ScriptOperand& op : ins.ops) {
    switch (op.shape) {
      case 'w':
        // The u32 ahead of the choices is ignored and always 0; the source leaves it out.
        if (ins.opcode == kOpSelect && op.num == 0) break;
        parts.push_back(std::to_string(op.num));
        break;
      case 's':
        parts.push_back(SwitchText(op.num, set));
        break;
      case 'l':
        parts.push_back(LabelText(op.num, set));
        break;
      case 'o':
        parts.push_back(OffsetText(op.num, set));
        break;
      case 'S':
        parts.push_back(Quote(op.str));
        break;
      case 'v':
        parts.push_back(ValueText(op.val, set));
        break;
      case 'c':
        parts.push_back(CondText(op.cond, set));
        break;
      case 'G':
        // A label list gives one part per label; switch lists ('M' and 'W') give one part per
        // switch.
        for (uint32_t l : op.list) parts.push_back(LabelText(l, set));
        break;
      case 'M':
      case 'W':
        for (uint32_t s : op.list) parts.push_back(SwitchText(s, set));
        break;
      case 'T':
        for (const ScriptTextRecord& r : op.records) {
          // A text record prints as a parenthesised tuple of its two strings and four numbers.
          parts.push_back("(" + Quote(r.text) + ", " + Quote(r.text2) + ", " + std::to_string(r.a) + ", " +
                          std::to_string(r.b) + ", " + std::to_string(r.c) + ", " + std::to_string(r.d) + ")");
        }
        break;
      case 'C':
        for (size_t i = 0; i < op.list.size(); ++i) {
          parts.push_back(LabelText(op.list[i], set));
          // Labels and texts pair by index. A label without a text gets an empty string, so the
          // pairs stay aligned.
          parts.push_back(i < op.texts.size() ? Quote(op.texts[i]) : "\"\"");
        }
        break;
      default:
        // Any other shape adds no part.
        break;
    }
  }
  // The first part follows the name after a blank; the remaining parts are separated by commas.
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : " ") + parts[i];
  return out;
}

std::string DisassembleScript(const uint8_t* code, size_t size, const CompiledScriptSet* set, bool* complete) {
  std::string out;
  // *complete starts true and turns false only when decoding stops early.
  if (complete) *complete = true;
  size_t pos = 0;
  char buf[64];
  while (pos < size) {
    if (set) {
      // Every label at this offset is printed before the instruction; an unnamed label prints as
      // label<i>.
      for (size_t i = 0; i < set->labelOffsets.size(); ++i) {
        if (set->labelOffsets[i] != pos) continue;
        std::string name = i < set->labelNames.size() ? plat::Cp932ToUtf8(set->labelNames[i]) : std::string();
        out += "*" + (name.empty() ? "label" + std::to_string(i) : name);
        if (i < set->labelComments.size() && !set->labelComments[i].empty()) out += " " + Quote(set->labelComments[i]);
        std::snprintf(buf, sizeof buf, "    ; label %zu\n", i);
        out += buf;
      }
      // Event markers at this offset follow the labels.
      for (const auto& [n, ev] : set->events) {
        if (ev.second == pos) out += ".event " + std::to_string(n) + " " + plat::Cp932ToUtf8(ev.first) + "\n";
      }
    }
    ScriptInstruction ins;
    size_t next = 0;
    std::string err;
    // At the first instruction that cannot be decoded, the error is printed with its offset and
    // the listing ends, because the start of the next instruction is unknown.
    if (!DecodeScriptInstruction(code, size, pos, ins, &next, &err)) {
      std::snprintf(buf, sizeof buf, "; %08zX: ", pos);
      out += buf + err + "\n";
      if (complete) *complete = false;
      break;
    }
    // Each line ends with a comment holding the byte offset as eight hex digits and the
    // instruction's source line.
    std::snprintf(buf, sizeof buf, "    ; %08zX L%u", pos, static_cast<unsigned>(ins.line));
    out += "  " + FormatScriptInstruction(ins, set) + buf + "\n";
    // Labels and events print only when an instruction starts exactly at their offset; one that
    // falls inside an instruction is not shown.
    pos = next;
  }
  return out;
}

}  // namespace v4fmt
