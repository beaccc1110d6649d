/*
 * Compiles a small pattern dialect into a flat list of instructions and runs them on a
 * backtracking machine. The Compiler builds fragments whose jump targets count from their own
 * start; Parse puts the body between a two-instruction prelude and an Accept. Match keeps one int
 * stack in the context, mixing backtrack addresses with saved positions, slot values and group
 * bounds; a failure pops the top entry as the next instruction. Step and stack limits end a
 * runaway match with overflow, and firstOpenStart tells a caller which start positions read past
 * the text. Match runs only after a successful Parse.
 */
#include "search/Regex.h"

#include "base/AsciiCase.h"

#include <new>

namespace {

// Backtrack entries allowed before a match gives up (256 MB of stack).
constexpr std::size_t kMaxStackEntries = std::size_t(1) << 26;

// Instructions one Match may run: plenty for any linear scan, but a failing
// "(.|\n)*?" explores both branches at every line feed, which doubles the
// work per line feed; past this budget the match gives up instead of hanging.
constexpr long long kBaseSteps = 20'000'000;
// The budget grows with the whole view, not with `from`: 10,000 characters give 20,000,000 + 64 ×
// 10,000 = 20,640,000 steps.
constexpr long long kStepsPerCharacter = 64;

struct Abbreviation {
    char16_t letter;
    const char16_t* expansion;
};

// Searched in this order; each expansion is compiled as one quantified atom,
// so only the double-quoted half of q ever takes effect.
const Abbreviation kAbbreviations[] = {
    {u'a', u"([a-zA-Z0-9])"},
    {u'b', u"([ \\t])"},
    {u'c', u"([a-zA-Z])"},
    {u'd', u"([0-9])"},
    {u'h', u"([0-9a-fA-F])"},
    {u'n', u"(\r|(\r?\n))"},
    {u'q', u"(\"[^\"]*\")|('[^']*')"},
    {u'w', u"([a-zA-Z]+)"},
    {u'z', u"([0-9]+)"},
};

// A sequence stops at any closer; the construct that opened it then checks for its own, so "(a}"
// fails with ErrMissingParen.
inline bool IsCloser(char16_t c)
{
    return c == u')' || c == u']' || c == u'}';
}

// Instructions whose arg is an instruction index, shifted whenever a fragment is placed; for the
// set kinds it is the index past their range pairs, which are Nops, so the characters they hold
// are never shifted.
inline bool TakesTarget(RegexOp op)
{
    return op == RegexOp::Call || op == RegexOp::Jump || op == RegexOp::RangeSet || op == RegexOp::NotRangeSet;
}

} // namespace

// Compiles into position-independent fragments (targets relative to the
// fragment start) that are relocated when placed, so every atom is compiled
// once however its quantifier or a following "|" shapes the code around it.
class Regex::Compiler {
public:
    Compiler(Regex& regex, QStringView source)
        : re(regex)
        , src(source)
    {
    }

    RegexError CompileTop(Fragment& out)
    {
        return Sequence(out); // stops at a closer; the rest is ignored
    }

    RegexError QuantifiedAtomOnly(Fragment& out) { return QuantifiedAtom(out); }

    qsizetype pos = 0;

private:
    Regex& re;
    QStringView src;

    bool AtEnd() const { return pos >= src.size(); }
    char16_t Peek() const { return src[pos].unicode(); }

    // Emitters write targets as indices from 0, so the fragment they fill must start empty; Append
    // shifts the targets when the fragment is placed.
    static void Emit(Fragment& f, RegexOp op, int arg = 0) { f.code.push_back({op, arg}); }

    // E.g. a Jump 0 appended after 5 instructions becomes Jump 5.
    static void Append(Fragment& to, const Fragment& from)
    {
        const int base = int(to.code.size());
        for (RegexInstruction ins : from.code) {
            if (TakesTarget(ins.kind))
                ins.arg += base;
            to.code.push_back(ins);
        }
    }

    // The result can match empty only if every element can; no elements give empty code.
    RegexError Sequence(Fragment& out)
    {
        out.canBeEmpty = true;
        while (!AtEnd() && !IsCloser(Peek())) {
            Fragment element;
            if (RegexError err = Element(element))
                return err;
            Append(out, element);
            out.canBeEmpty = out.canBeEmpty && element.canBeEmpty;
        }
        return ErrNone;
    }

    // A quantified atom, or two joined by "|" (the right side may chain on).
    RegexError Element(Fragment& out)
    {
        // Kept so that an alternation compiled to nothing gives back the numbers its left side
        // took.
        const int groupsBefore = re.groupCount;
        const int slotsBefore = re.slotCount;
        Fragment x;
        if (RegexError err = QuantifiedAtom(x))
            return err;
        // Only one quantified atom stands left of "|": "ab|cd" compiles as a, then b or c, then d,
        // matching "abd" or "acd".
        if (AtEnd() || Peek() != u'|') {
            out = std::move(x);
            return ErrNone;
        }
        ++pos;
        Fragment y;
        // The right side is a whole Element, so "a|b|c" nests as a|(b|c).
        if (!AtEnd() && !IsCloser(Peek())) {
            if (RegexError err = Element(y))
                return err;
        }
        if (y.code.empty()) {
            // Nothing after "|": the whole alternation compiles to nothing.
            re.groupCount = groupsBefore;
            re.slotCount = slotsBefore;
            out = Fragment{{}, true};
            return ErrNone;
        }
        // PushPos keeps the position and Call runs x with a return to PopPos. If x, or anything
        // after the alternation, fails, backtracking reaches PopPos, which restores the position,
        // and the Jump goes to y. E.g. "a|b" on "b": 'a' fails, PopPos resets to 0, 'b' matches.
        const int xSize = int(x.code.size());
        Emit(out, RegexOp::PushPos);
        Emit(out, RegexOp::Call, 4);
        Emit(out, RegexOp::PopPos);
        Emit(out, RegexOp::Jump, 4 + xSize + 1);
        Append(out, x);
        const int jumpAfter = int(out.code.size());
        Emit(out, RegexOp::Jump);
        Append(out, y);
        out.code[jumpAfter].arg = int(out.code.size());
        out.canBeEmpty = x.canBeEmpty || y.canBeEmpty;
        return ErrNone;
    }

    RegexError QuantifiedAtom(Fragment& out)
    {
        Fragment x;
        if (RegexError err = Atom(x))
            return err;
        if (AtEnd()) {
            out = std::move(x);
            return ErrNone;
        }
        const char16_t q = Peek();
        if (q != u'*' && q != u'+' && q != u'?') {
            out = std::move(x);
            return ErrNone;
        }
        ++pos;
        const bool lazy = !AtEnd() && Peek() == u'?';
        if (lazy)
            ++pos;
        // "(a*)*" fails here with ErrEmptyRepeat, while "(a*)?" compiles.
        if (q != u'?' && x.canBeEmpty)
            return ErrEmptyRepeat;

        if (q == u'+') {
            Append(out, x); // the second copy reuses the same group numbers
            Fragment rest;
            if (lazy)
                LazyStar(rest, x);
            else
                Star(rest, x, true);
            Append(out, rest);
            out.canBeEmpty = false;
        } else if (q == u'*') {
            if (lazy)
                LazyStar(out, x);
            else
                Star(out, x, true);
            out.canBeEmpty = true;
        } else if (lazy) {
            // Try the continuation first, then the atom. The call lands just
            // past the whole atom (not inside its code) so groups and classes
            // can be skipped as well.
            Emit(out, RegexOp::Call, 1 + int(x.code.size()));
            Append(out, x);
            out.canBeEmpty = true;
        } else {
            Star(out, x, false);
            out.canBeEmpty = true;
        }
        return ErrNone;
    }

    // Greedy loop; the slot holds the position where the current pass began. Each pass pushes the
    // old slot value and the position, then calls x with a return to PopPos. After x,
    // FailIfNoProgress rejects a pass that consumed nothing and Jump 0 starts another. When later
    // code fails, PopPos and PopSlot restore that pass's position and slot, and the Jump leaves
    // the loop.
    void Star(Fragment& out, const Fragment& x, bool repeat)
    {
        const int slot = re.slotCount++;
        const int m = int(x.code.size());
        // Index past the fragment: 7 leading instructions, x, FailIfNoProgress, SavePos and, when
        // repeating, the jump back; m = 3 with repeat gives 13.
        const int after = 7 + m + (repeat ? 3 : 2);
        Emit(out, RegexOp::PushSlot, slot);
        Emit(out, RegexOp::SavePos, slot);
        Emit(out, RegexOp::PushPos);
        Emit(out, RegexOp::Call, 7);
        Emit(out, RegexOp::PopPos);
        Emit(out, RegexOp::PopSlot, slot);
        Emit(out, RegexOp::Jump, after);
        Append(out, x);
        Emit(out, RegexOp::FailIfNoProgress, slot);
        Emit(out, RegexOp::SavePos, slot);
        if (repeat)
            Emit(out, RegexOp::Jump, 0);
    }

    // The Call first tries the continuation past the fragment, at m + 2; a failure there resumes
    // at x, and Jump 0 tries the continuation again after that one pass. There is no progress
    // check; only atoms that cannot match empty reach it.
    static void LazyStar(Fragment& out, const Fragment& x)
    {
        const int m = int(x.code.size());
        Emit(out, RegexOp::Call, 1 + m + 1);
        Append(out, x);
        Emit(out, RegexOp::Jump, 0);
    }

    RegexError Atom(Fragment& out)
    {
        const char16_t c = Peek();
        switch (c) {
        // Call 2 enters the body with a return to Return, so backtracking into the group fails
        // straight on to the choice before it.
        case u'(': {
            ++pos;
            Fragment x;
            if (RegexError err = Sequence(x))
                return err;
            if (AtEnd() || Peek() != u')')
                return ErrMissingParen;
            ++pos;
            if (x.code.empty())
                Emit(x, RegexOp::Nop);
            Emit(out, RegexOp::Call, 2);
            Emit(out, RegexOp::Return);
            Append(out, x);
            out.canBeEmpty = x.canBeEmpty;
            return ErrNone;
        }
        // Numbered by its "{", before any group inside it. PushGroup saves the earlier bounds and
        // GroupOpen records the start; the Call enters the body with a return to PopGroup, which
        // restores the saved bounds when backtracking leaves the group.
        case u'{': {
            ++pos;
            const int group = re.groupCount++;
            Fragment x;
            if (RegexError err = Sequence(x))
                return err;
            if (AtEnd() || Peek() != u'}')
                return ErrMissingBrace;
            ++pos;
            Emit(out, RegexOp::PushGroup, group);
            Emit(out, RegexOp::GroupOpen, group);
            Emit(out, RegexOp::Call, 5);
            Emit(out, RegexOp::PopGroup, group);
            Emit(out, RegexOp::Return);
            Append(out, x);
            Emit(out, RegexOp::GroupClose, group);
            out.canBeEmpty = x.canBeEmpty;
            return ErrNone;
        }
        case u'[': return Set(out);
        case u'.':
            ++pos;
            Emit(out, RegexOp::AnyChar);
            return ErrNone;
        case u'!': {
            ++pos;
            if (AtEnd() || IsCloser(Peek())) {
                Emit(out, RegexOp::Char, u'!'); // nothing to negate
                return ErrNone;
            }
            // Tests, consuming nothing, that the single atom x does not match here. The Call tries
            // x with a return to the first LoadPos. If x matches, the second LoadPos and LoadDepth
            // drop x's choices and that return, and Return fails on to earlier choices; if x
            // fails, the first pair restores position and depth and the Jump continues past the
            // fragment.
            const int savedPos = re.slotCount++;
            const int savedDepth = re.slotCount++;
            Fragment x;
            if (RegexError err = Atom(x))
                return err;
            const int m = int(x.code.size());
            Emit(out, RegexOp::SavePos, savedPos);
            Emit(out, RegexOp::SaveDepth, savedDepth);
            Emit(out, RegexOp::Call, 6);
            Emit(out, RegexOp::LoadPos, savedPos);
            Emit(out, RegexOp::LoadDepth, savedDepth);
            Emit(out, RegexOp::Jump, 6 + m + 3);
            Append(out, x);
            Emit(out, RegexOp::LoadPos, savedPos);
            Emit(out, RegexOp::LoadDepth, savedDepth);
            Emit(out, RegexOp::Return);
            out.canBeEmpty = true;
            return ErrNone;
        }
        case u'\\': return Escape(out);
        // Only a "$" ending the source is the end anchor; "a$b" holds a literal "$".
        case u'$':
            ++pos;
            if (pos == src.size()) {
                Emit(out, RegexOp::Char, 0); // the end of the text
                out.canBeEmpty = true;
            } else {
                Emit(out, RegexOp::Char, u'$');
            }
            return ErrNone;
        default:
            ++pos;
            Emit(out, RegexOp::Char, c);
            return ErrNone;
        }
    }

    RegexError Escape(Fragment& out)
    {
        ++pos;
        if (AtEnd()) {
            Emit(out, RegexOp::Char, u'\\');
            return ErrNone;
        }
        const char16_t c = Peek();
        // The value stops growing past 1e9 so a long digit run cannot overflow; the group's "{"
        // must come earlier: "{a}\0" matches "aa".
        if (c >= u'0' && c <= u'9') {
            long long group = 0;
            while (!AtEnd() && Peek() >= u'0' && Peek() <= u'9') {
                if (group < 1000000000)
                    group = group * 10 + (Peek() - u'0');
                ++pos;
            }
            if (group >= re.groupCount)
                return ErrBadBackReference;
            Emit(out, RegexOp::BackRef, int(group));
            out.canBeEmpty = true; // the group may have captured nothing
            return ErrNone;
        }
        ++pos;
        // The expansion compiles in place; a quantifier after the escape is read by the caller and
        // covers the whole expansion.
        for (const Abbreviation& a : kAbbreviations) {
            if (a.letter != c)
                continue;
            Compiler sub(re, QStringView(a.expansion));
            if (sub.QuantifiedAtomOnly(out) != ErrNone)
                return ErrBadAbbreviation;
            return ErrNone;
        }
        // So "\." and "\(" are literals.
        Emit(out, RegexOp::Char, c);
        return ErrNone;
    }

    // E.g. "[a-c5]" gives RangeSet 5, Nop a, Nop c, Nop 5, Nop 5: each member is a (low, high)
    // pair and the arg points past them.
    RegexError Set(Fragment& out)
    {
        ++pos;
        bool negated = false;
        if (!AtEnd() && Peek() == u'^') {
            negated = true;
            ++pos;
        }
        if (AtEnd())
            return ErrMissingBracket;
        if (Peek() == u']')
            return ErrEmptyClass;
        Emit(out, negated ? RegexOp::NotRangeSet : RegexOp::RangeSet);
        for (;;) {
            if (AtEnd())
                return ErrMissingBracket;
            char16_t low = Peek();
            if (low == u']') {
                ++pos;
                break;
            }
            // Inside a class "\t" is a tab and any other escaped character is literal: "[\]]"
            // holds "]".
            if (low == u'\\') {
                ++pos;
                if (AtEnd())
                    return ErrMissingBracket;
                low = Peek() == u't' ? u'\t' : Peek();
            }
            ++pos;
            char16_t high = low;
            if (!AtEnd() && Peek() == u'-') {
                ++pos;
                if (AtEnd())
                    return ErrMissingBracket;
                high = Peek(); // always literal, so [a-] lacks its "]"
                ++pos;
                if (AtEnd())
                    return ErrMissingBracket;
                if (high < low)
                    return ErrBadRange;
            }
            Emit(out, RegexOp::Nop, low);
            Emit(out, RegexOp::Nop, high);
        }
        out.code[0].arg = int(out.code.size());
        return ErrNone;
    }
};

RegexError Regex::Parse(const QString& pattern, bool caseSens)
{
    instructions.clear();
    groupCount = 0;
    slotCount = 0;
    anchored = false;
    caseSensitive = caseSens;
    // Only a null pattern is refused; an empty one compiles to a program that accepts an empty
    // match at the first start.
    if (pattern.isNull())
        return error = ErrNullPattern;
    try {
        QString work = pattern;
        const qsizetype nul = work.indexOf(QChar(0));
        if (nul >= 0)
            work.truncate(nul);
        if (!caseSensitive)
            work = FoldAscii(work);
        Compiler compiler(*this, work);
        Fragment program;
        // Instruction 0 calls the body at 2 with a return to 1, so once every choice of an attempt
        // is spent, control reaches 1: NoMatch ends an anchored search after one try, Advance
        // moves to the next start.
        program.code.push_back({RegexOp::Call, 2});
        if (work.startsWith(u'^')) {
            anchored = true;
            compiler.pos = 1;
            program.code.push_back({RegexOp::NoMatch, 0});
        } else {
            program.code.push_back({RegexOp::Advance, 0});
        }
        Fragment body;
        if (RegexError err = compiler.CompileTop(body)) {
            // With the program cleared and the error stored, every Match refuses until a later
            // Parse succeeds.
            instructions.clear();
            return error = err;
        }
        for (RegexInstruction ins : body.code) {
            if (TakesTarget(ins.kind))
                ins.arg += 2;
            program.code.push_back(ins);
        }
        program.code.push_back({RegexOp::Accept, 0});
        instructions = std::move(program.code);
    } catch (const std::bad_alloc&) {
        instructions.clear();
        return error = ErrNoMemory;
    }
    return error = ErrNone;
}

bool Regex::Match(QStringView text, RegexMatchContext& context, int* end) const
{
    return Match(text, 0, context, end);
}

bool Regex::Match(QStringView text, int from, RegexMatchContext& ctx, int* end) const
{
    // A refused match returns with matchStart, matchEnd and firstOpenStart all at -1.
    ctx.matchStart = ctx.matchEnd = -1;
    ctx.firstOpenStart = -1;
    ctx.overflow = false;
    if (error != ErrNone || instructions.empty())
        return false;

    const char16_t* s = reinterpret_cast<const char16_t*>(text.data());
    const int len = int(text.size());
    const bool fold = !caseSensitive;
    auto at = [&](int i) { return fold ? FoldAscii(s[i]) : s[i]; };

    ctx.groups.assign(std::size_t(groupCount) * 2, -1);
    ctx.slotValues.assign(std::size_t(slotCount), 0);
    std::vector<int>& stack = ctx.stack;
    stack.clear();

    // An unanchored program that starts with a plain character can skip
    // start positions holding another character without running.
    const RegexInstruction* code = instructions.data();
    // Only a body whose first instruction is a Char gets a lead, as "ab" or "a+", never "a*" or
    // "a|b"; the try at `from` still runs in full.
    const char16_t lead
        = (!anchored && code[2].kind == RegexOp::Char && code[2].arg != 0) ? char16_t(code[2].arg) : char16_t(0);

    int r = from;
    int p = r;
    int ip = 0;
    // Set once the attempt needed a character at or past the end, so more text might change its
    // outcome.
    bool touchedEnd = false;
    long long steps = kBaseSteps + kStepsPerCharacter * len;

    try {
        for (;;) {
            if (--steps < 0) {
                ctx.overflow = true;
                return false;
            }
            const RegexInstruction& ins = code[ip];
            bool ok = true;
            switch (ins.kind) {
            case RegexOp::Nop: ++ip; break;
            case RegexOp::GroupOpen:
                ctx.groups[std::size_t(ins.arg) * 2] = p;
                ++ip;
                break;
            case RegexOp::GroupClose:
                ctx.groups[std::size_t(ins.arg) * 2 + 1] = p;
                ++ip;
                break;
            case RegexOp::Char:
                if (p >= len) {
                    touchedEnd = true;
                    ok = ins.arg == 0; // "$" matches only here, consuming nothing
                } else {
                    ok = ins.arg != 0 && at(p) == ins.arg;
                    if (ok)
                        ++p;
                }
                ++ip;
                break;
            case RegexOp::AnyChar:
                if (p >= len) {
                    touchedEnd = true;
                    ok = false;
                } else {
                    ++p;
                    ++ip;
                }
                break;
            case RegexOp::RangeSet:
            case RegexOp::NotRangeSet: {
                if (p >= len) {
                    touchedEnd = true;
                    ok = false;
                    break;
                }
                const int ch = at(p);
                bool inSet = false;
                // Pairs sit from ip + 1 up to arg; a hit jumps to arg, past them.
                for (int i = ip + 1; i + 1 < ins.arg; i += 2) {
                    if (ch >= code[i].arg && ch <= code[i + 1].arg) {
                        inSet = true;
                        break;
                    }
                }
                ok = inSet == (ins.kind == RegexOp::RangeSet);
                if (ok) {
                    ++p;
                    ip = ins.arg;
                }
                break;
            }
            case RegexOp::Jump: ip = ins.arg; break;
            case RegexOp::PushPos:
                stack.push_back(p);
                ++ip;
                break;
            case RegexOp::PopPos:
                if (stack.empty())
                    return false;
                p = stack.back();
                stack.pop_back();
                ++ip;
                break;
            // Call pushes ip + 1 as a backtrack point and jumps; the target runs on into the rest
            // of the program, and only a failure comes back to ip + 1. At ip 0 it also marks where
            // the attempt starts.
            case RegexOp::Call:
                if (ip == 0)
                    ctx.matchStart = p;
                stack.push_back(ip + 1);
                ip = ins.arg;
                break;
            // Return always fails, handing control to the next older choice.
            case RegexOp::Return: ok = false; break;
            case RegexOp::PushSlot:
                stack.push_back(ctx.slotValues[std::size_t(ins.arg)]);
                ++ip;
                break;
            case RegexOp::PopSlot:
                if (stack.empty())
                    return false;
                ctx.slotValues[std::size_t(ins.arg)] = stack.back();
                stack.pop_back();
                ++ip;
                break;
            case RegexOp::SavePos:
                ctx.slotValues[std::size_t(ins.arg)] = p;
                ++ip;
                break;
            case RegexOp::SaveDepth:
                ctx.slotValues[std::size_t(ins.arg)] = int(stack.size());
                ++ip;
                break;
            case RegexOp::LoadPos:
                p = ctx.slotValues[std::size_t(ins.arg)];
                ++ip;
                break;
            case RegexOp::LoadDepth: {
                // Cutting back to the saved depth drops every entry pushed inside a negated atom,
                // its choices included.
                const std::size_t depth = std::size_t(ctx.slotValues[std::size_t(ins.arg)]);
                if (depth < stack.size())
                    stack.resize(depth);
                ++ip;
                break;
            }
            case RegexOp::FailIfNoProgress:
                // A pass that ended where it began fails, so "*" cannot spin on empty passes.
                ok = p != ctx.slotValues[std::size_t(ins.arg)];
                ++ip;
                break;
            case RegexOp::BackRef: {
                const int gs = ctx.groups[std::size_t(ins.arg) * 2];
                const int ge = ctx.groups[std::size_t(ins.arg) * 2 + 1];
                // An unset group, or one whose end lies before its start, matches empty; after
                // "{ab}" took "ab", \0 compares the next two characters.
                const int glen = (gs < 0 || ge < gs) ? 0 : ge - gs;
                for (int i = 0; ok && i < glen; ++i) {
                    if (p + i >= len) {
                        touchedEnd = true;
                        ok = false;
                    } else {
                        ok = at(p + i) == at(gs + i);
                    }
                }
                if (ok)
                    p += glen;
                ++ip;
                break;
            }
            case RegexOp::NoMatch:
                if (touchedEnd && ctx.firstOpenStart < 0)
                    ctx.firstOpenStart = r;
                return false;
            // The first start whose attempt touched the end is recorded, so every earlier attempt
            // failed without reading past the text and added text cannot change it. Starts at or
            // past len are not tried.
            case RegexOp::Advance:
                if (touchedEnd && ctx.firstOpenStart < 0)
                    ctx.firstOpenStart = r;
                touchedEnd = false;
                ++r;
                if (lead) {
                    while (r < len && at(r) != lead)
                        ++r;
                }
                if (r >= len)
                    return false;
                stack.clear();
                p = r;
                ip = 0;
                break;
            case RegexOp::Accept:
                ctx.matchEnd = p;
                if (end)
                    *end = p;
                return true;
            case RegexOp::PushGroup:
                stack.push_back(ctx.groups[std::size_t(ins.arg) * 2]);
                stack.push_back(ctx.groups[std::size_t(ins.arg) * 2 + 1]);
                ++ip;
                break;
            case RegexOp::PopGroup:
                if (stack.size() < 2)
                    return false;
                ctx.groups[std::size_t(ins.arg) * 2 + 1] = stack.back();
                stack.pop_back();
                ctx.groups[std::size_t(ins.arg) * 2] = stack.back();
                stack.pop_back();
                ++ip;
                break;
            }
            if (!ok) {
                // Backtrack: continue at the last untried choice. The text
                // position is left where the failure happened.
                if (stack.empty()) {
                    ip = 1;
                } else {
                    ip = stack.back();
                    stack.pop_back();
                }
            }
            // Each open choice keeps entries on the stack; past the cap the match gives up with
            // overflow instead of growing on.
            if (stack.size() > kMaxStackEntries) {
                ctx.overflow = true;
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        // A failed allocation while the stack grows also counts as overflow.
        ctx.overflow = true;
        return false;
    }
}
