#!/usr/bin/perl
# Prints the record numbers of one tag of a compound index in walking order, as Debian's
# XBase::Index reads them: tag_order.pl FILE.CDX TAG
use strict;
use warnings;
use XBase::Index;

my ($file, $tag) = @ARGV;
my $index = XBase::Index->new($file, 'tag' => $tag, 'type' => 'char')
  or die "cannot open tag $tag of $file: " . XBase::Index->errstr . "\n";
$index->prepare_select;
my @records;
while (my ($key, $record) = $index->fetch) { push @records, $record; }
print join(' ', @records), "\n";
