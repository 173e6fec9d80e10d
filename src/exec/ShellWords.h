#pragma once
// Words of a command line that only a shell understands. No shell runs a
// step's command, so in `make && echo done` the "&&" reaches make as an
// argument; when such a step fails, the output says why and how to write it.
#include <string>

// The first word of the command line, unquoted, that a shell would have
// taken as its own: an operator ("&&", "||", "|", ";", "&", a redirection
// such as ">", ">>", "<", "2>&1", ">out.log"), a word that ends in ";" or
// holds "&&", "||" or "|", or a leading VAR=value. Empty when there is none
// or the line cannot be split. Quoted or escaped words are arguments as
// meant and never count.
std::string FindShellWord(const std::string& strCommand);

// The command as one argument of sh -c: sh -c 'make && echo done' (a single
// quote inside written as '\'').
std::string ShellCommandForm(const std::string& strCommand);
