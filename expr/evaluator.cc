/*
 * Evaluates parsed expression trees, each node producing a Variant according to its role. Operator
 * nodes evaluate every operand in text order with no short cuts, then hand them to CombineValues,
 * CompareValues, Power, Factorial or NotValue. Those routines look up the pair's class in
 * kPairTable and dispatch to a per-class routine, and the routines pass work to one another:
 * integer overflow restarts in floating point, and integer-only operations in the float or
 * currency classes go to the integer routine. A thread-local byte counter, reset at the outermost
 * evaluation, limits how much text a single evaluation may produce.
 */
#include "expr/evaluator.h"

#include <cmath>
#include <string>

#include "expr/builtin_functions.h"
#include "expr/expression_tree.h"
#include "expr/tokenizer.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"
#include "runtime/format_settings.h"
#include "runtime/text_scan.h"

namespace tabdump {
namespace {

// Exception messages used below; kFloatOverflow is also raised for currency results that leave the
// 64-bit range.
constexpr const char* kDivisionByZero = "Division by zero";
constexpr const char* kFloatDivisionByZero = "Floating point division by zero";
constexpr const char* kFloatOverflow = "Floating point overflow";

using enum TValueClass;

// The class that a pair of operand classes selects, left operand first.  An
// empty operand is always an error; null wins over everything else; a
// date-time wins over the rest; then currency; strings and Booleans meet
// numbers as floating point, except that a string meets a Boolean as one.
constexpr TValueClass kPairTable[8][8] = {
    //           E        N       I          F          C           S           B           D
    /* E */ {vcEmpty, vcEmpty, vcEmpty,   vcEmpty,    vcEmpty,    vcEmpty,    vcEmpty,    vcEmpty},
    /* N */ {vcEmpty, vcNull,  vcNull,    vcNull,     vcNull,     vcNull,     vcNull,     vcNull},
    /* I */ {vcEmpty, vcNull,  vcInteger, vcFloat,    vcCurrency, vcFloat,    vcInteger,  vcDateTime},
    /* F */ {vcEmpty, vcNull,  vcFloat,   vcFloat,    vcCurrency, vcFloat,    vcFloat,    vcDateTime},
    /* C */ {vcEmpty, vcNull,  vcCurrency, vcCurrency, vcCurrency, vcCurrency, vcCurrency, vcDateTime},
    /* S */ {vcEmpty, vcNull,  vcFloat,   vcFloat,    vcCurrency, vcString,   vcBoolean,  vcDateTime},
    /* B */ {vcEmpty, vcNull,  vcInteger, vcFloat,    vcCurrency, vcBoolean,  vcBoolean,  vcDateTime},
    /* D */ {vcEmpty, vcNull,  vcDateTime, vcDateTime, vcDateTime, vcDateTime, vcDateTime, vcDateTime},
};

// Raised for an empty operand, and after switches whose cases all return, so that no non-void
// function runs off its end.
[[noreturn]] void ThrowInvalidOperation() { throw EVariantError(kInvalidVariantOperation); }

// Integer division, remainder, AND and OR work on integers in every class
// except where Booleans meet for AND and OR.
bool IsIntegerOp(TArithOp op) {
  return op == TArithOp::kIntDivide || op == TArithOp::kModulo || op == TArithOp::kAnd ||
         op == TArithOp::kOr;
}

// A zero or NaN dividend over zero is an invalid operation, and any other dividend over zero is a
// division by zero: 0/0 raises EInvalidOp, 5/0 raises EZeroDivide.
[[noreturn]] void ThrowFloatDivision(long double dividend) {
  if (dividend == 0 || std::isnan(dividend)) throw EInvalidOp(kInvalidFloatingPointOperation);
  throw EZeroDivide(kFloatDivisionByZero);
}

// The float of a value, with 64-bit integers kept exact (an extended double
// holds every one of them).
long double FloatOf(const Variant& value) {
  if (value.type() == VarType::kInt64) return static_cast<long double>(value.AsInt64());
  return VarToDouble(value);
}

bool AddOverflows(std::int64_t a, std::int64_t b, std::int64_t& out) {
  // Tests against the limits before adding, so an out-of-range signed sum is never formed; for a =
  // INT64_MAX - 1 and b = 2, a > INT64_MAX - 2 holds, so it reports overflow and leaves `out`
  // untouched.
  if ((b > 0 && a > INT64_MAX - b) || (b < 0 && a < INT64_MIN - b)) return true;
  out = a + b;
  return false;
}

bool SubtractOverflows(std::int64_t a, std::int64_t b, std::int64_t& out) {
  // With b < 0, INT64_MAX + b cannot overflow; for a = INT64_MIN and b = 1, a < INT64_MIN + 1
  // holds, so it reports overflow.
  if ((b < 0 && a > INT64_MAX + b) || (b > 0 && a < INT64_MIN + b)) return true;
  out = a - b;
  return false;
}

bool MultiplyOverflows(std::int64_t a, std::int64_t b, std::int64_t& out) {
  bool overflow = false;
  if (a > 0) {
    // Compares against a limit divided by the other operand, so the product is never formed; a
    // zero operand never overflows. For a = b = 2^32, INT64_MAX / b is 2^31 - 1 and a exceeds it.
    overflow = b > 0 ? a > INT64_MAX / b : b < INT64_MIN / a;
  } else if (a < 0) {
    // Both negative: for a = -1 and b = INT64_MIN, INT64_MAX / -1 is -INT64_MAX, b is below that,
    // so overflow is reported.
    overflow = b > 0 ? a < INT64_MIN / b : (b != 0 && b < INT64_MAX / a);
  }
  if (!overflow) out = a * b;
  return overflow;
}

// Declared ahead because CombineAsFloat and CombineAsInteger call each other.
Variant CombineAsInteger(const Variant& left, const Variant& right, TArithOp op);

Variant CombineAsFloat(const Variant& left, const Variant& right, TArithOp op) {
  // Integer division, remainder, AND and OR stay integer operations even in the float class, so
  // 7.5 div 2 converts both operands to integers first.
  if (IsIntegerOp(op)) return CombineAsInteger(left, right, op);
  const long double a = FloatOf(left);
  const long double b = FloatOf(right);
  long double result = 0;
  switch (op) {
    case TArithOp::kAdd: result = a + b; break;
    case TArithOp::kSubtract: result = a - b; break;
    case TArithOp::kMultiply: result = a * b; break;
    default:
      // Only kDivide reaches this case, since the integer operations returned above; testing the
      // divisor first keeps an infinity from being produced.
      if (b == 0) ThrowFloatDivision(a);
      result = a / b;
      break;
  }
  // The long double result is narrowed to double before the check, so 1e308 * 10 becomes infinite
  // and raises EOverflow.
  return Variant(CheckFloat(static_cast<double>(result)));
}

// 32-bit operands compute in 32 bits; a 64-bit operand makes it 64 bits.
// "+", "-" and "*" start over in floating point when the result overflows.
Variant CombineAsInteger(const Variant& left, const Variant& right, TArithOp op) {
  const bool wide = left.type() == VarType::kInt64 || right.type() == VarType::kInt64;
  const std::int64_t a = wide ? VarToInt64(left) : VarToInt(left);
  const std::int64_t b = wide ? VarToInt64(right) : VarToInt(right);
  // Keeps the operands' width in the result.
  auto make = [wide](std::int64_t v) { return wide ? Variant::Int64(v) : Variant::Integer(v); };
  std::int64_t v = 0;
  switch (op) {
    case TArithOp::kAdd:
    case TArithOp::kSubtract:
    case TArithOp::kMultiply: {
      bool overflow = op == TArithOp::kAdd        ? AddOverflows(a, b, v)
                      : op == TArithOp::kSubtract ? SubtractOverflows(a, b, v)
                                                 : MultiplyOverflows(a, b, v);
      // A 32-bit sum can leave 32 bits without leaving 64: 2147483647 + 1 gives 2147483648, which
      // restarts in floating point as 2147483648.0.
      if (!wide && (v < INT32_MIN || v > INT32_MAX)) overflow = true;
      if (overflow) return CombineAsFloat(left, right, op);
      return make(v);
    }
    case TArithOp::kDivide:
      return CombineAsFloat(left, right, op);
    case TArithOp::kIntDivide:
      if (b == 0) throw EDivByZero(kDivisionByZero);
      // The one quotient that leaves the 64-bit range.
      if (a == INT64_MIN && b == -1) return Variant(-static_cast<double>(a));
      // C++ truncates the quotient toward zero: -7 div 2 gives -3.
      return make(a / b);
    case TArithOp::kModulo:
      if (b == 0) throw EDivByZero(kDivisionByZero);
      // Any value modulo -1 is 0; returning that directly keeps INT64_MIN % -1, which is undefined
      // in C++, from being evaluated. The remainder takes the dividend's sign: -7 mod 2 gives -1.
      return make(b == -1 ? 0 : a % b);
    case TArithOp::kAnd:
      return make(a & b);
    case TArithOp::kOr:
      return make(a | b);
  }
  // Reached only for an operation value outside the enumerators.
  ThrowInvalidOperation();
}

Variant CurrencyFromUnits(long double units) {
  // nearbyint follows the current rounding mode; under the default round-to-nearest-even, 2.5
  // units become 2.
  const long double rounded = std::nearbyint(units);
  // The bounds are -2^63 and 2^63; the negated test also rejects NaN.
  if (!(rounded >= -9223372036854775808.0L && rounded < 9223372036854775808.0L)) {
    throw EOverflow(kFloatOverflow);
  }
  return Variant(Currency{static_cast<std::int64_t>(rounded)});
}

Variant CombineAsCurrency(const Variant& left, const Variant& right, TArithOp op) {
  const bool left_currency = left.type() == VarType::kCurrency;
  const bool right_currency = right.type() == VarType::kCurrency;
  switch (op) {
    case TArithOp::kAdd:
    case TArithOp::kSubtract: {
      // Addition and subtraction run exactly on whole units and raise on overflow rather than
      // falling back to floating point.
      const Currency a = VarToCurrency(left);
      const Currency b = VarToCurrency(right);
      std::int64_t units = 0;
      const bool overflow = op == TArithOp::kAdd ? AddOverflows(a.units, b.units, units)
                                                : SubtractOverflows(a.units, b.units, units);
      if (overflow) throw EOverflow(kFloatOverflow);
      return Variant(Currency{units});
    }
    case TArithOp::kMultiply: {
      // In units: an amount times a plain number, or two amounts rescaled.
      const long double a = left_currency ? static_cast<long double>(left.AsCurrency().units) : FloatOf(left);
      const long double b = right_currency ? static_cast<long double>(right.AsCurrency().units) : FloatOf(right);
      long double units = a * b;
      // Two amounts multiplied give units squared, and one division by kScale brings the result
      // back to units.
      if (left_currency && right_currency) units /= Currency::kScale;
      return CurrencyFromUnits(units);
    }
    case TArithOp::kDivide: {
      // Anything divided by an amount is a plain ratio.
      if (right_currency) return CombineAsFloat(left, right, op);
      // The right operand is not a currency here, and the class is currency, so the left one must
      // be.
      const long double a = static_cast<long double>(left.AsCurrency().units);
      const long double b = FloatOf(right);
      if (b == 0) ThrowFloatDivision(a);
      return CurrencyFromUnits(a / b);
    }
    default:
      // Integer division, remainder, AND and OR.
      return CombineAsInteger(left, right, op);
  }
}

Variant CombineAsDateTime(const Variant& left, const Variant& right, TArithOp op) {
  // Multiplying or dividing a date-time gives a plain float.
  if (op != TArithOp::kAdd && op != TArithOp::kSubtract) return CombineAsFloat(left, right, op);
  const long double a = FloatOf(left);
  const long double b = FloatOf(right);
  // A sum is always a date-time, even when both operands are date-times.
  if (op == TArithOp::kAdd) return Variant::DateTime(CheckFloat(static_cast<double>(a + b)));
  const double difference = CheckFloat(static_cast<double>(a - b));
  // Two date-times are apart by a number of days; one date-time moves.
  const bool both = left.type() == VarType::kDateTime && right.type() == VarType::kDateTime;
  return both ? Variant(difference) : Variant::DateTime(difference);
}

template <typename T>
int Sign(T a, T b) {
  // Gives -1, 0 or 1 from two comparisons, without subtracting, so nothing can overflow.
  return (a > b) - (a < b);
}

const char* kSyntaxTreeFault = "Calculate error: syntax tree fault.";

thread_local std::size_t text_bytes = 0;  // made by the running evaluation

}  // namespace

void CheckTextRoom(std::size_t size) {
  // Written as a subtraction so that size plus text_bytes cannot wrap; this holds because Evaluate
  // checks before every addition, keeping text_bytes at or below kMaxTextBytes.
  if (size > kMaxTextBytes - text_bytes) {
    throw EZelParseException("Calculate error: the expression makes more than " + std::to_string(kMaxTextBytes) +
                             " bytes of text.");
  }
}

TValueClass ClassOf(const Variant& value) {
  switch (value.type()) {
    case VarType::kEmpty: return vcEmpty;
    case VarType::kNull: return vcNull;
    case VarType::kInteger:
    case VarType::kInt64: return vcInteger;
    case VarType::kDouble: return vcFloat;
    case VarType::kCurrency: return vcCurrency;
    case VarType::kString: return vcString;
    case VarType::kBoolean: return vcBoolean;
    case VarType::kDateTime: return vcDateTime;
  }
  // A type outside the switch counts as empty, so any operation on it raises.
  return vcEmpty;
}

TValueClass PairClass(const Variant& left, const Variant& right) {
  // The table is indexed by the enumerators' integer values, so their order must match its rows
  // and columns, E through D.
  return kPairTable[static_cast<int>(ClassOf(left))][static_cast<int>(ClassOf(right))];
}

double CheckFloat(double x) {
  if (std::isnan(x)) throw EInvalidOp(kInvalidFloatingPointOperation);
  if (std::isinf(x)) throw EOverflow(kFloatOverflow);
  return x;
}

// Example: 3 and 2.5 select row I, column F, that is vcFloat, so the result is 5.5 as a double.
Variant CombineValues(const Variant& left, const Variant& right, TArithOp op) {
  switch (PairClass(left, right)) {
    case vcEmpty:
      ThrowInvalidOperation();
    case vcNull:
      return Variant::Null();
    case vcInteger:
      return CombineAsInteger(left, right, op);
    case vcFloat:
      return CombineAsFloat(left, right, op);
    case vcCurrency:
      return CombineAsCurrency(left, right, op);
    case vcString:
      // Two strings are concatenated only by addition; every other operation reads them as floats.
      if (op == TArithOp::kAdd) return Variant(left.AsString() + right.AsString());
      return CombineAsFloat(left, right, op);
    case vcBoolean:
      // Reached for two Booleans or a string with a Boolean; AND and OR are logical here, and
      // other operations are done in floating point.
      if (op == TArithOp::kAnd || op == TArithOp::kOr) {
        const bool a = VarToBool(left);
        const bool b = VarToBool(right);
        return Variant(op == TArithOp::kAnd ? a && b : a || b);
      }
      return CombineAsFloat(left, right, op);
    case vcDateTime:
      return CombineAsDateTime(left, right, op);
  }
  ThrowInvalidOperation();
}

int CompareValues(const Variant& left, const Variant& right) {
  switch (PairClass(left, right)) {
    case vcEmpty:
      ThrowInvalidOperation();
    case vcNull:
      // Null sorts before every non-null value, and two nulls are equal; when the left is not
      // null, the right is.
      if (left.IsNull()) return right.IsNull() ? 0 : -1;
      return 1;
    case vcInteger: {
      // The integer class also covers an integer against a Boolean, which compares as its integer
      // value.
      const std::int64_t a = VarToInt64(left);
      const std::int64_t b = VarToInt64(right);
      return Sign(a, b);
    }
    case vcFloat:
    case vcDateTime: {
      const long double a = FloatOf(left);
      const long double b = FloatOf(right);
      return Sign(a, b);
    }
    case vcCurrency: {
      const Currency a = VarToCurrency(left);
      const Currency b = VarToCurrency(right);
      return Sign(a.units, b.units);
    }
    case vcString: {
      // Byte by byte, unsigned, the shorter prefix first.
      const int c = left.AsString().compare(right.AsString());
      return Sign(c, 0);
    }
    case vcBoolean: {
      const bool a = VarToBool(left);
      const bool b = VarToBool(right);
      // False sorts before true.
      return Sign(static_cast<int>(a), static_cast<int>(b));
    }
  }
  ThrowInvalidOperation();
}

Variant ToNumeric(const Variant& value) {
  // An empty or null value counts as 0. A date-time whose text carries a date or time separator
  // and reads back as a date-time is kept as it is.
  if (value.IsEmptyOrNull()) return Variant(0);
  const FormatSettings& fs = Settings();
  std::string text = VarToText(value);
  if (value.type() == VarType::kDateTime &&
      (text.find(fs.date_separator) != std::string::npos || text.find(fs.time_separator) != std::string::npos) &&
      TextToDateTime(text, fs)) {
    return value;
  }
  // Commas are taken for thousands separators, except where the comma is the
  // decimal separator: there removing it would multiply every fraction.
  const bool comma_is_decimal = fs.decimal_separator == ',';
  std::erase_if(text, [&](char c) {
    // The thousands separator is also removed, unless it equals the decimal separator.
    return (c == ',' && !comma_is_decimal) || (c == fs.thousands_separator && c != fs.decimal_separator);
  });
  const std::size_t symbol = fs.currency_symbol.empty() ? std::string::npos : text.find(fs.currency_symbol);
  // Only the first occurrence is removed. A '$' is tried only when the configured symbol is not
  // found, so "$1,234.50" with a full stop as decimal separator becomes "1234.50".
  if (symbol != std::string::npos) {
    text.erase(symbol, fs.currency_symbol.size());
  } else if (const std::size_t dollar = text.find('$'); dollar != std::string::npos) {
    text.erase(dollar, 1);
  }
  // Gives the cleaned text, not a number, so CombineValues later meets it as a string and reads it
  // as a float.
  if (IsNumberText(text)) return Variant(std::move(text));
  return Variant(0);
}

double Power(double base, double exponent) {
  // Checked first, so 0 to the power 0 gives 1.
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  // Integer exponents are computed by repeated squaring in long double. For 2^10, n = 1010 in
  // binary and the product collects factor 4 and factor 256, giving 1024. The bound keeps
  // |exponent| within uint32.
  if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0) {
    auto n = static_cast<std::uint32_t>(std::fabs(exponent));
    long double product = 1;
    long double factor = base;
    while (n != 0) {
      if ((n & 1u) != 0) product *= factor;
      n >>= 1;
      // The final squaring is skipped, so the factor is never squared past what the product needs.
      if (n != 0) factor *= factor;
    }
    if (exponent < 0) {
      if (base == 0) throw EZeroDivide(kFloatDivisionByZero);
      // A product that vanished stands for a quotient beyond any range.
      if (product == 0) throw EOverflow(kFloatOverflow);
      product = 1 / product;
    }
    return CheckFloat(static_cast<double>(product));
  }
  // exp(exponent * ln(base)), with the faults of the logarithm.
  if (base < 0) throw EInvalidOp(kInvalidFloatingPointOperation);
  if (base == 0) throw EZeroDivide(kFloatDivisionByZero);
  const long double result =
      std::exp(static_cast<long double>(exponent) * std::log(static_cast<long double>(base)));
  return CheckFloat(static_cast<double>(result));
}

Variant Factorial(std::int32_t n) {
  if (n <= 1) return Variant(n);
  // k * (k-1)! from the inside out; the double overflows long before k gets
  // large, so the loop is short whatever n is.
  Variant product(1);
  for (std::int32_t k = 2; k <= n; ++k) {
    // Goes through CombineValues, so the product stays a 32-bit integer until 13!, restarts as a
    // double there, and 171! exceeds the double range and raises EOverflow.
    product = CombineValues(Variant(k), product, TArithOp::kMultiply);
    // Stops before ++k would overflow.
    if (k == INT32_MAX) break;
  }
  return product;
}

// Booleans are negated logically and integers bitwise, so NOT 0 gives -1; other types are
// converted to 32 bits and complemented.
Variant NotValue(const Variant& value) {
  switch (value.type()) {
    case VarType::kNull: return Variant::Null();
    case VarType::kEmpty: ThrowInvalidOperation();
    case VarType::kBoolean: return Variant(!value.AsBoolean());
    case VarType::kInt64: return Variant::Int64(~value.AsInt64());
    default: return Variant(static_cast<std::int32_t>(~VarToInt(value)));
  }
}

// Leading spaces are skipped; text that does not start with a number gives 0.
double ReadNumberLiteral(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  DecimalSyntax literal;  // a full stop whatever the locale, and no exponent
  literal.exponent = false;
  const auto number = ScanDecimalPrefix(text, literal);
  if (!number) return 0;
  // Too small to tell from zero is no error; too large is.
  if (number->range == DecimalRange::kTooLarge) throw EOverflow(kFloatOverflow);
  return number->value;
}

Variant TExpNode::Evaluate() const {
  NestingGuard guard;
  // Only the outermost evaluation resets the counter. Every string a node returns is counted, so
  // text passed up through nested nodes counts again at each level.
  if (guard.Outermost()) text_bytes = 0;
  Variant value = EvaluateRole();
  if (value.IsString()) {
    CheckTextRoom(value.AsString().size());
    text_bytes += value.AsString().size();
  }
  return value;
}

Variant TExpNode::EvaluateRole() const {
  switch (role_) {
    case Role::kNull: return Variant::Null();
    case Role::kText: return Variant(token_->Text);
    // A number parsed ahead of time is used when ready; otherwise the token's text is read now.
    case Role::kNumber: return Variant(number_ready_ ? number_ : ReadNumberLiteral(token_->Text));
    case Role::kBuiltin: return builtin_->Compute(*this);
    case Role::kName: return EvaluateName();
    case Role::kBoundName: return EvaluateBoundName();
    case Role::kOperator: return EvaluateOperator();
  }
  return Variant::Null();
}

Variant TExpNode::EvaluateOperator() const {
  // The arity comes from OperatorTable entry rank - 1; rank 0 means arity 0. A child count that
  // differs is a malformed tree.
  const int arity =
      operator_rank_ > 0 ? OperatorTable[static_cast<std::size_t>(operator_rank_ - 1)].Arity : 0;
  if (static_cast<std::size_t>(arity) != children_.size()) throw EZelParseException(kSyntaxTreeFault);

  // Operands in text order, the first one complete with its conversion
  // before the second is touched; no short cuts, not even for AND and OR.
  auto numeric = [this](std::size_t i) { return ToNumeric(children_[i]->Evaluate()); };
  switch (operator_rank_) {
    case oprAdd: {
      const Variant left = children_[0]->Evaluate();
      const Variant right = children_[1]->Evaluate();
      // Exactly one string operand joins the two as text, so "a" + 1 gives "a1"; two strings, or
      // two non-strings, go through CombineValues.
      if (left.IsString() != right.IsString()) {
        std::string text = VarToText(left);
        AppendVarText(text, right);
        return Variant(std::move(text));
      }
      return CombineValues(left, right, TArithOp::kAdd);
    }
    case oprSubtract:
    case oprMultiply:
    case oprDivide: {
      // ToNumeric runs first, so "$5" - 2 becomes "5" - 2, which is string against integer, hence
      // float, giving 3.0.
      const Variant left = numeric(0);
      const Variant right = numeric(1);
      const TArithOp op = operator_rank_ == oprSubtract   ? TArithOp::kSubtract
                          : operator_rank_ == oprMultiply ? TArithOp::kMultiply
                                                          : TArithOp::kDivide;
      return CombineValues(left, right, op);
    }
    case oprPower: {
      const double base = VarToDouble(numeric(0));
      const double exponent = VarToDouble(numeric(1));
      return Variant(Power(base, exponent));
    }
    case oprFactorial:
      // The operand is rounded to a 32-bit integer before the factorial.
      return Factorial(RoundToInt32(VarToDouble(numeric(0))));
    case oprEqual:
    case oprLess:
    case oprGreater:
    case oprLessEqual:
    case oprGreaterEqual:
    case oprNotEqual:
    case oprNotEqual2: {
      const Variant left = children_[0]->Evaluate();
      const Variant right = children_[1]->Evaluate();
      // Comparisons take the raw values without ToNumeric; "10" against 9 meets as string against
      // integer and compares as floats.
      const int c = CompareValues(left, right);
      switch (operator_rank_) {
        case oprEqual: return Variant(c == 0);
        case oprLess: return Variant(c < 0);
        case oprGreater: return Variant(c > 0);
        case oprLessEqual: return Variant(c <= 0);
        case oprGreaterEqual: return Variant(c >= 0);
        default: return Variant(c != 0);
      }
    }
    case oprAnd:
    case oprOr: {
      const Variant left = children_[0]->Evaluate();
      const Variant right = children_[1]->Evaluate();
      // Two Booleans give a logical result; other operands are combined bitwise as integers, so 6
      // AND 3 gives 2.
      return CombineValues(left, right, operator_rank_ == oprAnd ? TArithOp::kAnd : TArithOp::kOr);
    }
    case oprNot:
      return NotValue(children_[0]->Evaluate());
    default:
      // A lone run that is not in the table: its text, like any token.
      return Variant(token_->Text);
  }
}

Variant TExpNode::EvaluateBoundName() const {
  Variant value;
  // Resolved by name when the owner supplies no value for the bound slot.
  if (!owner_->BoundValue(bound_slot_, value)) value = EvaluateName();
  return value;
}

Variant TExpNode::EvaluateName() const {
  // The value starts as the name's text, which is also the result when there is no owner.
  Variant value{std::string(BareName())};
  // The argument count is checked before any argument is evaluated.
  if (children_.size() > static_cast<std::size_t>(kArgSlots)) {
    throw EZelParseException("Function \"" + token_->Text + "\" is called with " +
                             std::to_string(children_.size()) + " arguments; at most " +
                             std::to_string(kArgSlots) + " are allowed.");
  }
  if (owner_ == nullptr) return value;
  // Plain names (field names, once per record) share one set of empty slots.
  static const TExpArgs kNoArguments;
  if (children_.empty()) {
    owner_->ResolveName(token_->Text, kNoArguments, parent_ != nullptr, value);
    return value;
  }
  TExpArgs args;
  // Arguments are evaluated left to right, all before the name is resolved.
  for (std::size_t i = 0; i < children_.size(); ++i) args[i] = children_[i]->Evaluate();
  owner_->ResolveName(token_->Text, args, parent_ != nullptr, value);
  return value;
}

}  // namespace tabdump
