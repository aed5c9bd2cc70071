# BookName.pl — сценарий, который решает имя файла книги в расширенном режиме
# переименования. Строки, начинающиеся с "#", в сценарий не попадают. Вместо строки
# с меткой данных книги (ниже, после "use strict") программа вставляет данные книги:
#   @authors, @translators, @docauthors — списки хэшей с ключами first-name,
#       middle-name, last-name, nickname, home-page, email, id (только непустые);
#   @sequences, @pub_sequences — серии: name, number, manyauthors;
#   @genres — жанры: name (код), descru, groupid, groupname;
#   $booktitle, $lang, $doc_date, $version, $pub_book_name, $publisher, $city, $year,
#   $isbn, $file_text_length, $file_binary_length, $calculated_filename (имя по маске),
#   $original_filename, $original_filepath, $rename_mask;
#   и переменные сценария из справочника "Переменные скрипта".
# Результат: $FileName — новое имя (папки разделяются "\", ".fb2" программа добавит
# сама; пустое — остается имя по маске); $ShowDlg — "0", если книгу не нужно
# показывать, иначе книга считается подозрительной; $ShowMsg — объяснение для
# пользователя.
#
# BookName.pl decides a book's file name in the extended rename mode. Lines starting
# with "#" are left out; the line with the book data marker (below, after "use strict")
# is replaced by the book's data (see above). Results: $FileName (folders separated by "\", without ".fb2"; empty keeps the
# mask's name), $ShowDlg ("0" when the book need not be shown; anything else makes it
# suspicious) and $ShowMsg (why).
#
# Этот сценарий повторяет маску по умолчанию "#AF\#A2\#SN\#AN - #SNB #BN":
# This script follows the default mask "#AF\#A2\#SN\#AN - #SNB #BN":
#   Т\Толстой Лев\Война и мир\Толстой Лев Николаевич - (Война и мир # 1) Война и мир.fb2

use strict;
use warnings;
our ($FileName, $ShowDlg, $ShowMsg);

# ##BookData##

my $title = cut(clean($booktitle), $main::MaxTitleLength);
$title =~ s/\?$//;    # один "?" в конце не нужен / one "?" at the end goes

my $long  = authors_text(1, @authors);
my $short = authors_text(0, @authors);

my $series = naming_series(@sequences);
my ($seriesName, $seriesBlock) = ('', '');
if ($series) {
  $seriesName = clean($series->{name});
  my $number = clean($series->{number});
  $seriesBlock = "($seriesName" . ($number ne '' ? " # $number" : '') . ')';
}

# Без автора буква папки строчная, как у маски / without an author the folder's letter
# stays lower case, as the mask has it.
my $letter = $long eq $main::NoAuthor ? lc(first_letter($long)) : first_letter($long);
my @folders = ($letter, $short);
push @folders, $seriesName if $seriesName ne '';
my $name = join(' ', grep { $_ ne '' } ("$long -", $seriesBlock, $title));

$FileName = join("\\", @folders, $name);

# Книгу без названия показать пользователю / a book without a title goes to the person.
if ($title eq '' && $main::AskWhenNoTitle) {
  $ShowDlg = 1;
  $ShowMsg = 'У книги нет названия';
} else {
  $ShowDlg = 0;
}
