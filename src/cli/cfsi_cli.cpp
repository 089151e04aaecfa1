#include "cli/cfsi_cli.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <vector>

#include "cfsi/cfsi_cat.h"
#include "cfsi/cfsi_diff.h"
#include "cfsi/cfsi_extract.h"
#include "cfsi/cfsi_list.h"
#include "cfsi/cfsi_pack.h"
#include "cfsi/cfsi_verify.h"
#include "egf_version.h"
#include "util/report.h"
#if EGF_HAVE_VIEW
#include "view/view_server.h"
#endif

namespace {

const char kUsage[] =
    "usage: cfsi list [--json] ARCHIVE [PATTERN]... [--exclude PATTERN]...\n"
    "                 [--no-anchored] [--ignore-case] [--textures]\n"
    "       cfsi extract ARCHIVE [PATTERN]... [--exclude PATTERN]... [-o DIR]\n"
    "                    [--ext EXT]... [--all] [-j N]\n"
    "                    [--png [--png-level LEVEL]]\n"
    "                    [--no-anchored] [--ignore-case]\n"
    "       cfsi cat ARCHIVE PATH... [--no-anchored] [--ignore-case]\n"
    "                [--png [--png-level LEVEL]]\n"
    "       cfsi diff [--json] OLD NEW\n"
    "       cfsi verify ARCHIVE\n"
    "       cfsi pack DIR -o ARCHIVE [--like OLD [--fast] [--remake-mips]]\n"
    "       cfsi view ARCHIVE [--port N] [--no-browser]\n"
    "Every command also takes -q (quiet) or -v (verbose).\n";

// The one verbosity scale, for the help of every command.
const char kVerbosityHelp[] =
    "-q leaves out warnings, the summary and the progress bar; failures are\n"
    "always reported. -v adds a line per entry where the command has one\n"
    "(extract: 'extract : PATH ... done').";

// How patterns match, for the help of each command that takes them.
const char kPatternHelp[] =
    "A PATTERN is matched against the whole of directory plus name, with\n"
    "the shell's wildcards: * (any bytes, \"/\" included), ?, [a-z] and\n"
    "[!a-z]; \\xHH is the byte of hex HH, as names are printed, and a\n"
    "backslash otherwise quotes the next character. A path also names\n"
    "itself, as printed, and the path extraction writes names its entry\n"
    "(a.dds names ./a.dds). --no-anchored: it may also match what follows\n"
    "any \"/\" (units/*.dds names art/units/a.dds); --ignore-case: A-Z and\n"
    "a-z match either case. A PATTERN that names no entry is reported and\n"
    "makes the exit status 1; the rest is still done.\n";

// Adds the positional |name| to |command|: every argument left, each kept
// exactly as typed. CLI11 takes an argument of a list that starts with "["
// and ends with "]" for several values ("[a,b]" for "a" and "b", "[]" for
// none), but only for a list in its extra-arguments mode; a list that
// expects as many values as it can hold takes every positional argument
// without that mode, and its policy of taking them all skips the count's
// check. A pattern such as "[tu]*[sl]" then reaches the matcher whole.
CLI::Option* addVerbatimList(CLI::App* command, const std::string& name,
                             std::vector<std::string>* values,
                             const std::string& what) {
  return command->add_option(name, *values, what)
      ->expected(CLI::detail::expected_max_vector_size,
                 CLI::detail::expected_max_vector_size)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Adds -q and -v, the verbosity scale every command shares, to |command|.
void addVerbosity(CLI::App* command, Verbosity* verbosity) {
  CLI::Option* quiet = command->add_flag_callback(
      "-q,--quiet", [verbosity] { *verbosity = Verbosity::kQuiet; },
      "Say only what failed: no warnings, summary or progress");
  command
      ->add_flag_callback(
          "-v,--verbose", [verbosity] { *verbosity = Verbosity::kVerbose; },
          "Say more: a line per entry where the command has one")
      ->excludes(quiet);
}

// Adds --no-anchored and --ignore-case, the choices of how patterns name
// paths, to |command|.
void addMatchChoices(CLI::App* command, MatchChoices* choices) {
  command->add_flag_callback(
      "--no-anchored", [choices] { choices->anchored = false; },
      "A PATTERN may also match after any \"/\" of the path");
  command->add_flag_callback(
      "--ignore-case", [choices] { choices->ignoreCase = true; },
      "A PATTERN's ASCII letters match either case");
}

// Adds the PATTERN arguments, the --exclude option and the match choices to
// |command|.
void addPathFilter(CLI::App* command, PathFilter* filter, const char* what) {
  addVerbatimList(command, "PATTERN", &filter->patterns, what);
  addMatchChoices(command, &filter->choices);
  command
      ->add_option("--exclude", filter->excludes,
                   "Leave out the entries this pattern names (repeatable)")
      ->type_name("PATTERN")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The statuses cfsi exits with. diff gives kFailure its own meaning (the
// archives differ) and reports trouble as kWrongCall's 2, as diff and cmp do;
// that is its command's business.
enum ExitStatus : int { kSuccess = 0, kFailure = 1, kWrongCall = 2 };

const char kMoreHelp[] = "Try 'cfsi --help' or 'cfsi COMMAND --help'.\n";

// The usage of one command, from kUsage.
std::string usageOf(const std::string& command) {
  const std::string usage = kUsage;
  const std::size_t at = usage.find("cfsi " + command + " ");
  if (command.empty() || at == std::string::npos) return usage;
  // A command's usage runs on to the next command's line.
  std::size_t end = usage.find("\n       cfsi ", at);
  end = end == std::string::npos ? usage.size() : end + 1;
  return "usage: " + usage.substr(at, end - at);
}

// Writes |usage| and the pointer to the help on standard error, each line
// with the program's name in front, as every line cfsi writes there has.
void reportUsage(const std::string& usage) {
  const std::string text = usage + kMoreHelp;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    reportError(text.substr(start, end - start));
}

// Prints |text| (the help, or the version) on standard output. A help that
// cannot be written fails like any other output: exit status 1 and a line.
int printHelp(const std::string& text) {
  std::cout << text;
  return standardOutputWritten() ? kSuccess : kFailure;
}

// What the command line sets, and the commands it defines.
struct CommandLine {
  std::string archivePath;  // of list, cat, verify and view
  unsigned viewPort = 0;
  bool noBrowser = false;
  bool json = false;
  bool textures = false;  // of list
  PathFilter listFilter;
  ExtractOptions extractOptions;
  std::vector<std::string> catPaths;
  MatchChoices catChoices;
  bool catPng = false;
  texture::PngLevel catPngLevel = texture::PngLevel::kDefault;
  DiffOptions diffOptions;
  PackOptions packOptions;
  Verbosity verbosity = Verbosity::kNormal;
};

// --png-level, which only --png (|png|) takes.
void addPngLevel(CLI::App* command, CLI::Option* png,
                 texture::PngLevel* level) {
  command
      ->add_option_function<std::string>(
          "--png-level",
          [level](const std::string& word) {
            texture::pngLevelNamed(word, level);
          },
          "How hard --png compresses: fast, default (files about the size "
          "ImageMagick's are, in a fraction of its time) or small (at least "
          "as small as ImageMagick's, slower)")
      ->type_name("LEVEL")
      ->check(CLI::IsMember({"fast", "default", "small"}))
      ->needs(png);
}

CLI::App* addList(CLI::App* app, CommandLine* line) {
  CLI::App* list = app->add_subcommand(
      "list", "Print the archive's entries in index order.");
  list->add_option("ARCHIVE", line->archivePath, "The archive to read")
      ->required();
  addPathFilter(list, &line->listFilter, "List only the entries these name");
  list->add_flag("--json", line->json,
                 "One JSON array of {directory, name, offset, size}");
  list->add_flag("--textures", line->textures,
                 "Add each DDS texture's format, size and mip count");
  list->footer(
      std::string(kPatternHelp) +
      "Text: the size in bytes right-aligned in 10 columns, two spaces, then\n"
      "directory and name, control characters and those that reorder text\n"
      "written as \\xHH for each byte, a backslash as \\\\.\n"
      "JSON: \"offset\" is the byte distance from the data area's start. A\n"
      "directory or name that is valid UTF-8 is a JSON string; any other is\n"
      "an object {\"hex\": \"...\"} holding its bytes as lowercase hex pairs.\n"
      "--textures: an entry whose bytes start with \"DDS \" (whatever its "
      "name)\n"
      "gets its header's facts after the path, as FORMAT WxH mips=N with\n"
      "faces=, depth= and array= when more than one (or 'DDS error: ' and why\n"
      "the header is refused); in JSON, a \"texture\" object {format, width,\n"
      "height, mips[, faces, depth, array, srgb]} or {error}.");
  return list;
}

CLI::App* addExtract(CLI::App* app, CommandLine* line) {
  ExtractOptions& options = line->extractOptions;
  CLI::App* extract =
      app->add_subcommand("extract", "Extract entries into a folder tree.");
  extract->add_option("ARCHIVE", options.archivePath, "The archive to read")
      ->required();
  addPathFilter(extract, &options.paths,
                "Extract the entries these name, whatever their extension "
                "(--ext narrows them)");
  extract
      ->add_option("-o,--output", options.outputDir,
                   "Output folder (default: extract)")
      ->type_name("DIR");
  CLI::Option* ext =
      extract
          ->add_option("--ext", options.extensions,
                       "Extract entries with this extension (repeatable; "
                       "default: dds, or any with a PATTERN)")
          ->type_name("EXT")
          ->expected(1)
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  extract->add_flag("--all", options.all, "Extract every entry")->excludes(ext);
  extract
      ->add_option("-j,--jobs", options.jobs,
                   "Entries extracted at the same time (default: the "
                   "number of processors, here " +
                       std::to_string(defaultJobs()) +
                       "); the results are those of -j 1")
      ->type_name("N")
      ->check(CLI::Range(1u, kMaxJobs));
  CLI::Option* png = extract->add_flag(
      "--png", options.png,
      "Write each DDS texture as a PNG of its main picture, at its path "
      "with the extension .png");
  addPngLevel(extract, png, &options.pngLevel);
  extract->footer(
      std::string(kPatternHelp) +
      "Unsafe paths and data outside the archive are refused, a failed copy\n"
      "leaves no partial file, and a failed entry never stops a later one.\n"
      "A summary line goes to standard error; on a terminal, long runs show\n"
      "a progress bar there. Exit status 1 if any entry failed.\n"
      "--png: an entry whose bytes start with \"DDS \" becomes an RGBA PNG of\n"
      "its top level (first face or element), at its path with the extension\n"
      "replaced by .png. A texture that cannot be converted, or whose PNG\n"
      "path another entry also takes (a.dds and a.png), is extracted as it\n"
      "is with a warning, and the exit status is 1.");
  return extract;
}

CLI::App* addCat(CLI::App* app, CommandLine* line) {
  CLI::App* cat = app->add_subcommand(
      "cat", "Write entries' bytes to standard output, byte for byte.");
  cat->add_option("ARCHIVE", line->archivePath, "The archive to read")
      ->required();
  addVerbatimList(cat, "PATH", &line->catPaths,
                  "An entry's directory plus name, or a PATTERN")
      ->required();
  addMatchChoices(cat, &line->catChoices);
  CLI::Option* png =
      cat->add_flag("--png", line->catPng,
                    "Write the one texture the paths name as a PNG of its "
                    "main picture");
  addPngLevel(cat, png, &line->catPngLevel);
  cat->footer(
      "Each PATH's entries in the order given, in index order within one\n"
      "PATTERN (see 'cfsi list --help'); of entries with one path, the last.\n"
      "Refuses to write to a terminal: redirect to a file or a pipe.\n"
      "An entry whose data lies outside the archive fails; the others are\n"
      "still written. Exit status 1 on any failure.\n"
      "--png: the paths must name exactly one entry, a DDS texture that\n"
      "converts as with extract --png; otherwise nothing is written.");
  return cat;
}

CLI::App* addDiff(CLI::App* app, CommandLine* line) {
  DiffOptions& options = line->diffOptions;
  CLI::App* diff =
      app->add_subcommand("diff", "Compare two archives entry by entry.");
  diff->add_option("OLD", options.oldPath, "The archive before")->required();
  diff->add_option("NEW", options.newPath, "The archive after")->required();
  diff->add_flag("--json", options.json,
                 "One JSON array of {change, path, old_size, new_size}");
  diff->footer(
      "Entries are matched by path as extraction writes it (directory plus\n"
      "name, ./a.dds is a.dds; of entries with one path, the last). One line\n"
      "per difference: '+ PATH' added, 'M PATH (OLD -> NEW bytes)' changed,\n"
      "'R OLD_PATH -> NEW_PATH' spelt otherwise, in NEW's index order, then\n"
      "'- PATH' removed, in OLD's; a summary on standard error. Bytes are\n"
      "compared, not only sizes. Exit status 0 when the archives hold the\n"
      "same entries with the same bytes, 1 when they differ, 2 on trouble\n"
      "(an archive that cannot be opened or read, an incomplete index).");
  return diff;
}

CLI::App* addVerify(CLI::App* app, CommandLine* line) {
  CLI::App* verify = app->add_subcommand(
      "verify", "Check that an archive extracts in full and safely.");
  verify->add_option("ARCHIVE", line->archivePath, "The archive to check")
      ->required();
  verify->footer(
      "Problems: an incomplete index, data outside the archive, an unsafe\n"
      "path, two entries with one output path. Notes: overlapping data.\n"
      "One line per finding, then a summary. Exit status 1 on any problem.");
  return verify;
}

CLI::App* addPack(CLI::App* app, CommandLine* line) {
  PackOptions& options = line->packOptions;
  CLI::App* pack = app->add_subcommand(
      "pack", "Build an archive from a folder tree, or repack one.");
  pack->add_option("DIR", options.dir, "The folder tree to pack")->required();
  pack->add_option("-o,--output", options.output, "The archive to write")
      ->type_name("ARCHIVE")
      ->required();
  pack->add_option("--like", options.like,
                   "Repack this archive: its index, with entries replaced by "
                   "the files of DIR at their paths")
      ->type_name("OLD");
  pack->add_flag("--fast", options.fast,
                 "With --like: encode textures edited as PNGs quickly, at "
                 "lower quality");
  pack->add_flag("--remake-mips", options.remakeMips,
                 "With --like: remake every lower mip level of a texture "
                 "edited as a PNG, not only where the picture changed");
  pack->footer(
      "Without --like, every regular file below DIR is an entry, in bytewise\n"
      "order of its path. With --like OLD, the new archive has OLD's leading\n"
      "bytes and records; files in DIR that OLD does not list are not added.\n"
      "A texture of OLD with no file in DIR takes the PNG of its main picture\n"
      "(its path with the extension .png) when DIR has one: its old bytes "
      "when\n"
      "the pixels are the same, otherwise the texture encoded again where "
      "they\n"
      "changed (4x4 blocks, at every mip level).\n"
      "Symbolic links and special files are skipped with a warning. The\n"
      "archive is written under a temporary name and renamed when complete.");
  return pack;
}

CLI::App* addView(CLI::App* app, CommandLine* line) {
  CLI::App* view = app->add_subcommand(
      "view", "Show the archive's entries and textures in a web browser.");
  view->add_option("ARCHIVE", line->archivePath, "The archive to show")
      ->required();
  view->add_option("--port", line->viewPort,
                   "Listen on this port of 127.0.0.1 (default: one the "
                   "system chooses)")
      ->type_name("N")
      ->check(CLI::Range(0u, 65535u));
  view->add_flag("--no-browser", line->noBrowser,
                 "Print the address without opening a browser");
  view->footer(
      "Serves a page on 127.0.0.1 only and prints its address, with a secret\n"
      "token, as one line on standard output; runs until interrupted\n"
      "(Ctrl+C), then exits 0. Exit status 1 when the archive cannot be read\n"
      "or the port is taken. The page and its API are described in the "
      "README.");
  return view;
}

// Runs each command once its options are parsed; the exit status.
int runListCommand(CommandLine& line) {
  return runList(line.archivePath, line.json, line.listFilter, line.textures);
}

int runExtractCommand(CommandLine& line) {
  if (line.extractOptions.outputDir.empty()) {
    reportError("-o: the output folder's name is empty");
    reportUsage(usageOf("extract"));
    return kWrongCall;
  }
  return runExtract(line.extractOptions);
}

int runCatCommand(CommandLine& line) {
  return line.catPng ? runCatPng(line.archivePath, line.catPaths,
                                 line.catChoices, line.catPngLevel)
                     : runCat(line.archivePath, line.catPaths, line.catChoices);
}

int runDiffCommand(CommandLine& line) { return runDiff(line.diffOptions); }

int runVerifyCommand(CommandLine& line) { return runVerify(line.archivePath); }

int runPackCommand(CommandLine& line) { return runPack(line.packOptions); }

int runViewCommand(CommandLine& line) {
#if EGF_HAVE_VIEW
  ViewOptions options;
  options.archivePath = line.archivePath;
  options.port = line.viewPort;
  options.openBrowser = !line.noBrowser;
  return runView(options);
#else
  (void)line;
  reportError(
      "this cfsi was built without its viewer (Boost.Beast was "
      "missing)");
  return kFailure;
#endif
}

// The commands, once each: how the command line defines one and how it
// runs. The usage text (kUsage) lists them in the same order.
struct Command {
  CLI::App* (*add)(CLI::App* app, CommandLine* line);
  int (*run)(CommandLine& line);
};

const Command kCommands[] = {
    {addList, runListCommand},     {addExtract, runExtractCommand},
    {addCat, runCatCommand},       {addDiff, runDiffCommand},
    {addVerify, runVerifyCommand}, {addPack, runPackCommand},
    {addView, runViewCommand},
};

// Parses |argv| into |line|. Returns nothing when a command is to run;
// otherwise the help, the version or what is wrong with the call has been
// written, and the exit status is returned.
std::optional<int> parse(CLI::App* app, int argc, char** argv) {
  // Left to itself the parser would take an unknown command for a stray
  // argument and only say that a command is missing.
  const auto isCommand = [&](const char* word) {
    for (const CLI::App* command : app->get_subcommands({}))
      if (command->check_name(word)) return true;
    return false;
  };
  if (argc > 1 && argv[1][0] != '-' && !isCommand(argv[1])) {
    reportError("unknown command '" + printable(argv[1]) + "'");
    reportUsage(kUsage);
    return kWrongCall;
  }
  try {
    app->parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return printHelp(app->help());  // the selected command's help, if any
  } catch (const CLI::CallForAllHelp&) {
    return printHelp(app->help("", CLI::AppFormatMode::All));
  } catch (const CLI::CallForVersion& e) {
    return printHelp(std::string(e.what()) + '\n');
  } catch (const CLI::ParseError& e) {
    const std::vector<CLI::App*> chosen = app->get_subcommands();
    // The parser's messages quote the arguments as they were given.
    reportError(printable(e.what()));
    reportUsage(usageOf(chosen.empty() ? "" : chosen[0]->get_name()));
    return kWrongCall;
  }
  return std::nullopt;
}

}  // namespace

int runCfsi(int argc, char** argv) {
  CLI::App app(
      "cfsi: list, extract, verify and repack cfsi game-data archives.",
      "cfsi");
  app.require_subcommand(1, 1);
  // A PATTERN, PATH or ARCHIVE that starts with "/" is one, on Windows too:
  // CLI11 would take it for an option there ("/x" as "-x"). The setting is
  // inherited by the commands added below.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("cfsi ") + EGF_VERSION,
                       "Print the name and version, then exit");
  app.footer(
      "Exit status: 0 on success, 1 when the command failed, 2 for a wrong "
      "call;\nfor diff: 0 when the archives are the same, 1 when they "
      "differ, 2 on trouble.\nRun 'cfsi COMMAND --help' for the details of a "
      "command.");
  CommandLine line;
  std::vector<CLI::App*> defined;
  for (const Command& command : kCommands) {
    CLI::App* added = command.add(&app, &line);
    addVerbosity(added, &line.verbosity);
    added->footer(added->get_footer() + "\n" + kVerbosityHelp);
    defined.push_back(added);
  }
  if (const std::optional<int> status = parse(&app, argc, argv)) return *status;
  setVerbosity(line.verbosity);
  for (std::size_t i = 0; i < defined.size(); ++i)
    if (defined[i]->parsed()) return kCommands[i].run(line);
  return kWrongCall;  // require_subcommand(1, 1) lets no other call through
}
