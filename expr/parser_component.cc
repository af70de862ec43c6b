/*
 * Compiles filter texts into trees and evaluates them, both for a parser component and for the
 * user functions kept in one process-wide registry. A parser compiles its text lazily in Check and
 * keeps the tree until SetText brings a different text. It answers names through its OnEvaluate
 * handler and the registry, in an order set by ProcessBeforeEvent. A registry function splits its
 * definition at the first "=" into a header of name and parameters and a body compiled on first
 * use. A global generation counter, bumped whenever definitions change, voids the name bindings a
 * parser made while compiling.
 */
#include "expr/parser_component.h"

#include <atomic>

#include "expr/tokenizer.h"
#include "runtime/ascii_case.h"
#include "runtime/exceptions.h"

namespace tabdump {

// Members are destroyed in reverse order of declaration, so root is destroyed before the tokens
// its nodes point into.
struct TCompiledExpression {
  TExpParser tokenizer;         // owns the tokens ...
  std::unique_ptr<TExpNode> root;  // ... that the tree refers to, so it goes first
};

namespace {

// Written only where definitions change (never while filters run on several
// threads), read by every evaluation of a bound name.
std::atomic<std::uint64_t> definitions_generation{0};

// Any change makes every generation recorded earlier stale, so BoundValue refuses those slots and
// names fall back to ResolveName.
void DefinitionsChanged() { definitions_generation.fetch_add(1, std::memory_order_relaxed); }

// Binding follows Compile because only the finished tree has its plain-name leaves. If Compile
// throws, the half-built object is dropped and the caller's cached pointer stays empty, so the
// next call compiles again.
std::shared_ptr<const TCompiledExpression> CompileExpression(std::string_view text, TExpOwner* owner) {
  auto compiled = std::make_shared<TCompiledExpression>();
  compiled->tokenizer.Tokenize(text);
  compiled->root = std::make_unique<TExpNode>(owner, compiled->tokenizer.TokenRefs(), nullptr);
  compiled->root->Compile();
  compiled->root->BindNames();
  return compiled;
}

// Evaluates a compiled text.  The caller's reference keeps the tree alive
// even when a handler sets a new text in the middle of the evaluation.
Variant EvaluateCompiled(const std::shared_ptr<const TCompiledExpression>& compiled) {
  std::shared_ptr<const TCompiledExpression> keep = compiled;
  return keep->root->Evaluate();
}

}  // namespace

// ---------------------------------------------------------------- TZelParser

TZelParser::TZelParser(TComponent* owner) : TComponent(owner) {}

TZelParser::~TZelParser() = default;

// Resetting drops only this parser's reference; an evaluation already running keeps the tree
// through its own copy.
void TZelParser::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  compiled_.reset();
}

// Check(false) only compiles, which reports syntax errors without evaluating anything.
void TZelParser::Check(bool evaluate) {
  if (!compiled_) {
    compiled_ = CompileExpression(text_, this);
    // Taken after binding, which may be what first makes the registry.
    bound_generation_ = DefinitionsGeneration();
  }
  if (evaluate) last_value_ = EvaluateCompiled(compiled_);
}

Variant TZelParser::Calculate() {
  Check(true);
  return last_value_;
}

void TZelParser::ResolveName(const std::string& eval, const TExpArgs& args, bool is_child,
                             Variant& value) {
  DoEvaluate(eval, args, is_child, value);
}

// Binding needs all three handlers and the normal order; otherwise -1 leaves each name to be asked
// through ResolveName on every evaluation.
int TZelParser::BindName(const std::string& eval, std::string_view name) {
  if (ProcessBeforeEvent || !OnEvaluate || !OnBindName || !OnBoundValue) return -1;
  // The registry would have the last word over the handler's answer.
  if (FunctionRegistry().Find(eval) != nullptr) return -1;
  return OnBindName(eval, name);
}

bool TZelParser::BoundValue(int slot, Variant& value) {
  // bound_generation_ is set only when compiling, so once definitions change every slot stays
  // refused until the text is compiled again.
  if (ProcessBeforeEvent || bound_generation_ != DefinitionsGeneration()) return false;
  OnBoundValue(slot, value);
  return true;
}

// Normal order: handler, then registry unless the handler set done. With ProcessBeforeEvent: value
// preset to the token text, registry, then handler only on a registry miss.
void TZelParser::DoEvaluate(const std::string& eval, const TExpArgs& args, bool is_child, Variant& value) {
  bool done = false;
  if (!ProcessBeforeEvent && OnEvaluate) {
    OnEvaluate(*this, eval, args, kArgSlots, is_child, value, done);
    // Without done, a registry entry of the same name still has the last word.
    if (done) return;
  } else {
    value = Variant(eval);
  }
  if (TZelParserFunction* entry = FunctionRegistry().Find(eval)) {
    entry->SetArgs(args);
    value = entry->Evaluate();
    return;
  }
  if (ProcessBeforeEvent && OnEvaluate) OnEvaluate(*this, eval, args, kArgSlots, is_child, value, done);
}

// ---------------------------------------------------------------- TZelParserFunction

TZelParserFunction::TZelParserFunction(TZelParser* owner_parser) : OwnerParser(owner_parser) {}

TZelParserFunction::~TZelParserFunction() = default;

void TZelParserFunction::SetDefinition(const std::string& text) {
  DefinitionsChanged();
  param_names_.clear();
  definition_ = text;
  name_.clear();
  body_.clear();
  compiled_.reset();

  // For "F(a,b)=a+b" the header "F(a,b)" gives name F and parameters a, b, and the body is "a+b".
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return;  // no name, no body, no error
  const std::string header = text.substr(0, equals);
  body_ = text.substr(equals + 1);

  TExpParser tokenizer;
  tokenizer.Tokenize(header);
  const auto& tokens = tokenizer.Tokens();
  if (tokens.empty() || tokens[0]->Kind != TExpTokenKind::etkWord) {
    throw EZelParseException("Function \"" + text + "\" is not valid.");
  }
  name_ = tokens[0]->Text;
  if (tokens.size() == 1) return;

  const std::string bad_header = "Function header \"" + header + "\" is not valid.";
  bool parenthesised = false;
  if (tokens[1]->Kind == TExpTokenKind::etkParen) {
    if (tokens[1]->Text != "(") throw EZelParseException(bad_header);
    parenthesised = true;
  }
  // Without parentheses the second token is passed over like the "(".
  bool expect_name = true;
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    const TExpToken& token = *tokens[i];
    if (token.Kind == TExpTokenKind::etkParen) {
      if (token.Text == ")" && parenthesised) return;
      throw EZelParseException(bad_header);
    }
    if (!expect_name) {
      if (token.Kind != TExpTokenKind::etkComma) {
        throw EZelParseException("Function parse error: delimitor \",\" expected between arguments.");
      }
      expect_name = true;
    } else if (token.Kind == TExpTokenKind::etkWord) {
      param_names_.push_back(token.Text);
      expect_name = false;
    }
  }
  if (parenthesised) throw EZelParseException(bad_header);
}

void TZelParserFunction::SetArgs(const TExpArgs& args) { ArgValues = args; }

Variant TZelParserFunction::Evaluate() {
  // The body's names come back to this object's ResolveName, so parameters are found before the
  // owner parser is asked.
  if (!compiled_) compiled_ = CompileExpression(body_, this);
  return EvaluateCompiled(compiled_);
}

void TZelParserFunction::LookupName(const std::string& eval, const TExpArgs& args, Variant& value) {
  for (std::size_t i = 0; i < param_names_.size(); ++i) {
    if (EqualsIgnoreAsciiCase(eval, param_names_[i])) {
      // Parameters past the argument slots never receive a value.
      value = i < ArgValues.size() ? ArgValues[i] : Variant();
      return;
    }
  }
  // Entries made by Add have no owner parser, so an unknown name there keeps whatever value it
  // arrived with.
  if (OwnerParser != nullptr) OwnerParser->DoEvaluate(eval, args, false, value);
}

void TZelParserFunction::ResolveName(const std::string& eval, const TExpArgs& args, bool /*is_child*/,
                                     Variant& value) {
  LookupName(eval, args, value);
}

// ---------------------------------------------------------------- TZelParserFunctions

TZelParserFunctions::~TZelParserFunctions() {
  while (!items_.empty()) items_.pop_back();
  DefinitionsChanged();
}

TZelParserFunction* TZelParserFunctions::Add(const std::string& definition) {
  auto entry = std::make_unique<TZelParserFunction>(nullptr);
  // If the definition throws, the entry is destroyed here and never joins the registry.
  entry->SetDefinition(definition);
  items_.push_back(std::move(entry));
  return items_.back().get();
}

// A linear scan that ignores ASCII case; Add does not reject duplicates, so the earliest entry of
// a name wins.
TZelParserFunction* TZelParserFunctions::Find(std::string_view name) const {
  for (const auto& entry : items_) {
    if (EqualsIgnoreAsciiCase(entry->Name(), name)) return entry.get();
  }
  return nullptr;
}

TZelParserFunction* TZelParserFunctions::Items(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(i)].get();
}

void TZelParserFunctions::Remove(int i) {
  // Items answers a bad index with nullptr, but Remove throws.
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  items_.erase(items_.begin() + i);
  DefinitionsChanged();
}

std::uint64_t DefinitionsGeneration() { return definitions_generation.load(std::memory_order_relaxed); }

TZelParserFunctions& FunctionRegistry() {
  static TZelParserFunctions registry;
  // The lambda runs once, on the first call. Adding PI goes through SetDefinition and bumps the
  // generation, which is why Check reads the generation only after binding.
  static const bool initialised = [] {
    TZelParserFunction* pi = registry.Add("PI=3.14");
    pi->Category = "Constants";
    pi->Group = "<All>";
    pi->Description = "PI value";
    return true;
  }();
  (void)initialised;
  return registry;
}

}  // namespace tabdump
