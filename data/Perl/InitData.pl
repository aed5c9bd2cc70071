# InitData.pl — выполняется один раз при загрузке сценария (в начале каждого прогона).
# Здесь определяются подпрограммы и настройки, которыми пользуется BookName.pl.
# '##CurDir##' заменяется папкой программы (с "/" в конце) как строка в одинарных кавычках.
#
# InitData.pl runs once when the naming script is loaded (at the start of every run).
# It defines the helpers and settings BookName.pl uses. '##CurDir##' is replaced by
# the program folder (ending with "/") as a single-quoted literal.

use strict;
use warnings;

our $ProgramDir = '##CurDir##';

# Настройки / settings ------------------------------------------------------------
# Самое длинное название книги в имени файла (символов); длиннее — обрезается по слову.
# Longest book title in a file name (characters); a longer one is cut at a word.
our $MaxTitleLength = 120;
# Папка и имя для книг без автора, как у маски / folder and name for books without an
# author, as the mask has them ("u\unknown\…").
our $NoAuthor = 'unknown';
# Показывать книгу без названия в редакторе / show a book without a title in the editor.
our $AskWhenNoTitle = 1;

# Подпрограммы / helpers ----------------------------------------------------------

# Пробелы по краям убраны, повторы схлопнуты / blanks trimmed and collapsed.
sub clean {
  my ($s) = @_;
  $s = '' unless defined $s;
  $s =~ s/\s+/ /g;
  $s =~ s{[\\/]}{_}g;    # папки разделяет только сценарий / only the script makes folders
  $s =~ s/^ //;
  $s =~ s/ $//;
  return $s;
}

# Обрезает текст до $max символов по границе слова / cuts text to $max characters at a word.
sub cut {
  my ($s, $max) = @_;
  return $s if length($s) <= $max;
  my $part = substr($s, 0, $max);
  $part =~ s/\s+\S*$// if $part =~ /\s/;
  $part =~ s/[\s.,;:\-]+$//;
  return $part;
}

# "Фамилия Имя Отчество" (полная форма) или "Фамилия Имя" (краткая); псевдоним, если имени нет.
# "Last First Middle" (long form) or "Last First" (short form); the nickname without a name.
sub author_name {
  my ($a, $long) = @_;
  my @parts = grep { $_ ne '' } map { clean($a->{$_}) } ('last-name', 'first-name');
  push @parts, clean($a->{'middle-name'}) if $long && clean($a->{'middle-name'}) ne '';
  return join(' ', @parts) if @parts;
  return clean($a->{'nickname'}) if clean($a->{'nickname'}) ne '';
  return clean($a->{'middle-name'});
}

# Авторы одной строкой: один, двое через ", ", или первый и " и др."; без авторов — $NoAuthor.
# The authors as one text: one, two joined by ", ", or the first and " и др."; none: $NoAuthor.
sub authors_text {
  my ($long, @authors) = @_;
  my @names = grep { $_ ne '' } map { author_name($_, $long) } @authors;
  return $NoAuthor unless @names;
  return $names[0] if @names == 1;
  return "$names[0], $names[1]" if @names == 2;
  return "$names[0] и др.";
}

# Первая буква, не знак препинания, заглавная / the first letter that is not punctuation, upper-cased.
sub first_letter {
  my ($s) = @_;
  return $s =~ /([\w])/ ? uc($1) : '_';
}

# Первая серия, годная для имени файла / the first series fit for file names.
sub naming_series {
  my @sequences = @_;
  for my $s (@sequences) {
    return $s if clean($s->{name}) ne '';
  }
  return undef;
}

1;
