#!/usr/bin/perl
# Prints how Debian's XBase reads a table: one line a record, its deletion mark (1 deleted,
# 0 not) and the byte length of every field's value (-1 for none), memos included.
# usage: xbase_records.pl FILE.DBF
use strict;
use warnings;
use XBase;

my $table = XBase->new(shift @ARGV) or die XBase->errstr . "\n";
for my $n (0 .. $table->last_record) {
  my @values = $table->get_record($n) or die $table->errstr . "\n";
  print join(' ', map { defined $_ ? ($_ ? 1 : 0) : 0 } $values[0]), ' ',
        join(' ', map { defined $_ ? length($_) : -1 } @values[1 .. $#values]), "\n";
}
